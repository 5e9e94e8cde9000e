# A loopback SMTP server for the transport tests: aiosmtpd delivering every
# mail into the Maildir of the given folder (readable by the POP3 server's
# mail user). Prints its port once it listens. Given a certificate and its
# key, it offers STARTTLS and takes mail only after TLS and AUTH as "user"
# (password "secret").
import logging
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword


def authenticate(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == b"user" and data.password == b"secret"
    return AuthResult(success=ok, handled=False)


# Refuses a sender whose address begins "refused@", as a server that does
# not relay for it would.
class RefusingMailbox(Mailbox):
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.startswith("refused@"):
            return "550 5.7.1 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"


# A client refusing the certificate is a case under test, not a fault.
logging.getLogger("mail.log").setLevel(logging.CRITICAL)
os.umask(0)
maildir = os.path.join(sys.argv[1], "Maildir")
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
secure = {}
if len(sys.argv) > 3:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    secure = dict(tls_context=context, require_starttls=True, auth_required=True,
                  authenticator=authenticate)
controller = Controller(RefusingMailbox(maildir), hostname="127.0.0.1", port=port, **secure)
controller.start()
print("PORT", port, flush=True)
while True:
    time.sleep(3600)
