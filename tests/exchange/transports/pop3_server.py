# A loopback POP3 server for the transport tests: Dovecot under a private
# configuration in the given folder, serving its Maildir to the user "user"
# (password "secret"). Prints its port once it answers; SIGTERM stops it.
# Given a certificate and its key, it offers STLS and takes logins only
# over TLS.
import os
import pwd
import signal
import socket
import subprocess
import sys
import time

folder = sys.argv[1]
maildir = os.path.join(folder, "Maildir")
for sub in ("", "cur", "new", "tmp"):
    os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    os.chmod(os.path.join(maildir, sub), 0o777)
os.chmod(folder, 0o755)

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

# Dovecot runs its login and mail processes as other users only when it
# starts as root; otherwise everything runs as the test user.
if os.getuid() == 0:
    login_user, mail_user = "dovenull", "nobody"
else:
    login_user = mail_user = pwd.getpwuid(os.getuid()).pw_name
mail_group = subprocess.run(["id", "-gn", mail_user], capture_output=True, text=True).stdout.strip()
me = pwd.getpwuid(os.getuid()).pw_name
if len(sys.argv) > 3:
    tls = f"""ssl = required
ssl_cert = <{sys.argv[2]}
ssl_key = <{sys.argv[3]}
disable_plaintext_auth = yes"""
else:
    tls = "ssl = no\ndisable_plaintext_auth = no"
conf = os.path.join(folder, "dovecot.conf")
with open(conf, "w") as out:
    out.write(f"""base_dir = {folder}/run
state_dir = {folder}/state
log_path = {folder}/dovecot.log
protocols = pop3
listen = 127.0.0.1
{tls}
auth_mechanisms = plain
default_internal_user = {me}
default_internal_group = {subprocess.run(["id", "-gn"], capture_output=True, text=True).stdout.strip()}
default_login_user = {login_user}
first_valid_uid = 0
mail_location = maildir:{maildir}
passdb {{
  driver = static
  args = password=secret
}}
userdb {{
  driver = static
  args = uid={mail_user} gid={mail_group} home={folder}
}}
service pop3-login {{
  chroot =
  inet_listener pop3 {{
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
""")

server = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", conf])
# The main wait below returns once Dovecot has stopped.
signal.signal(signal.SIGTERM, lambda *_: server.terminate())
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        break
    except OSError:
        time.sleep(0.05)
print("PORT", port, flush=True)
server.wait()
