# A loopback FTP server for the transport tests: serves one folder to the
# user "user" (password "secret") and prints its port once it listens.
# Names keep their bytes (GBK or UTF-8) both ways. Given a certificate and
# its key, it offers TLS (AUTH TLS) as well.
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


def tls_handler(certfile, keyfile):
    from pyftpdlib.handlers import TLS_FTPHandler

    class RawNameTlsHandler(TLS_FTPHandler):
        unicode_errors = "surrogateescape"

        def push(self, s):
            asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))

    RawNameTlsHandler.certfile = certfile
    RawNameTlsHandler.keyfile = keyfile
    return RawNameTlsHandler


def main():
    logging.basicConfig(level=logging.ERROR)
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    handler = tls_handler(sys.argv[2], sys.argv[3]) if len(sys.argv) > 3 else RawNameHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
