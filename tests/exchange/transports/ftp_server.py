# A loopback FTP server for the transport tests: serves one folder to the
# user "user" (password "secret") and prints its port once it listens.
# Names keep their bytes (GBK or UTF-8) both ways.
import asynchat
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class RawNameHandler(FTPHandler):
    unicode_errors = "surrogateescape"

    def push(self, s):
        asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))


def main():
    logging.basicConfig(level=logging.ERROR)
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    RawNameHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), RawNameHandler)
    print("PORT", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
