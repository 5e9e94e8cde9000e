# A loopback SMTP server for the transport tests: aiosmtpd delivering every
# mail into the Maildir of the given folder (readable by the POP3 server's
# mail user). Prints its port once it listens.
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox

os.umask(0)
maildir = os.path.join(sys.argv[1], "Maildir")
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Mailbox(maildir), hostname="127.0.0.1", port=port)
controller.start()
print("PORT", port, flush=True)
while True:
    time.sleep(3600)
