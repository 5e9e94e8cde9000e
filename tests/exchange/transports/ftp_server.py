# A loopback FTP server for the transport tests: serves one folder to the
# user "user" (password "secret") and prints its port once it listens.
# Names keep their bytes (GBK or UTF-8) both ways. Given a certificate and
# its key, it offers TLS (AUTH TLS) as well.
import asynchat
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class RawNameHandler(FTPHandler):
    unicode_errors = "surrogateescape"

    def push(self, s):
        asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))

    # An upload of a file named "drop..." is agreed to and then dropped with
    # the connection, as a server that breaks down in the transfer.
    def ftp_STOR(self, file, mode="w"):
        if os.path.basename(file).startswith("drop"):
            self.respond("125 Data connection already open. Transfer starting.")
            self.close()
            return
        return FTPHandler.ftp_STOR(self, file, mode)

    # The time of a file named "badtime..." comes back malformed (month 13).
    def ftp_MDTM(self, path):
        if os.path.basename(path).startswith("badtime"):
            self.respond("213 20061399102000")
            return
        return FTPHandler.ftp_MDTM(self, path)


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
