"""A local SMTP server for the mail tests.

Saves every message it accepts as <n>.eml in the given folder; refuses recipients whose address starts with
"refused". Options: --auth USER:PASSWORD (AUTH required), --mechanism NAME (offer only that AUTH mechanism: LOGIN, PLAIN,
CRAM-MD5 or CRAM-SHA1),
--starttls CERT KEY (offer STARTTLS), --implicit CERT KEY (TLS from the start), --client-ca FILE (TLS only with a client
certificate from the CA in FILE). Listens on a port of 127.0.0.1 that
the system picks, prints "READY <port>" once it listens and runs until its standard input closes.
"""

import argparse
import hmac
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import MISSING, AuthResult


class AnyPortController(Controller):
    """Serves on a socket bound to port 0 before the server starts: the system picks a free port and no other
    process can take it between choosing and listening."""

    def __init__(self, handler, **kwargs):
        self.listener = socket.create_server(("127.0.0.1", 0))
        super().__init__(handler, hostname="127.0.0.1", port=self.listener.getsockname()[1], **kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.listener, ssl=self.ssl_context)


class SavingHandler:
    def __init__(self, folder, user=None, password=None):
        self.folder = folder
        self.count = 0
        self.user = user
        self.password = password

    async def _cram(self, server, digest):
        challenge = b"<%d.cram@127.0.0.1>" % os.getpid()
        response = await server.challenge_auth(challenge)
        if response is MISSING or b" " not in response:
            return AuthResult(success=False, handled=False)
        user, answer = response.split(b" ", 1)
        expected = hmac.new(self.password.encode(), challenge, digest).hexdigest().encode()
        return AuthResult(success=user == self.user.encode() and answer == expected, handled=False)

    async def auth_CRAM__MD5(self, server, args):
        return await self._cram(server, "md5")

    async def auth_CRAM__SHA1(self, server, args):
        return await self._cram(server, "sha1")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path + ".part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--auth")
    parser.add_argument("--mechanism")
    parser.add_argument("--starttls", nargs=2)
    parser.add_argument("--implicit", nargs=2)
    parser.add_argument("--client-ca")
    args = parser.parse_args()

    options = {"decode_data": False}
    user, password = args.auth.split(":", 1) if args.auth else (None, None)
    if args.auth:

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login == user.encode() and auth_data.password == password.encode()
            return AuthResult(success=ok, handled=False)

        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
        if args.mechanism:
            options["auth_exclude_mechanism"] = [
                m for m in ("LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1") if m != args.mechanism]
    controller_options = {}

    def tls_context(cert_and_key):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*cert_and_key)
        if args.client_ca:
            context.load_verify_locations(args.client_ca)
            context.verify_mode = ssl.CERT_REQUIRED
        return context

    if args.starttls:
        options["tls_context"] = tls_context(args.starttls)
    if args.implicit:
        controller_options["ssl_context"] = tls_context(args.implicit)

    controller = AnyPortController(SavingHandler(args.folder, user, password), **controller_options, **options)
    controller.start()
    print("READY %d" % controller.port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
