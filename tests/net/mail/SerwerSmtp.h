#pragma once
// A real SMTP server for tests (Debian's aiosmtpd), run as
//   /usr/bin/python3 <script> <port> <folder> <user> <password>
// on 127.0.0.1 until SIGTERM. Each message is saved as <folder>/msgN: "FROM <sender>", one
// "RCPT <recipient>" line each, "AUTH True|False", an empty line, then the text as received.

inline constexpr const char* kSkryptSerweraSmtp = R"PY(
import os, signal, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
port, outdir = int(sys.argv[1]), sys.argv[2]
user, password = os.fsencode(sys.argv[3]), os.fsencode(sys.argv[4])
class Saver:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        Saver.count += 1
        path = os.path.join(outdir, 'msg%d' % Saver.count)
        with open(path + '.tmp', 'wb') as f:
            f.write(('FROM %s\n' % envelope.mail_from).encode())
            for r in envelope.rcpt_tos:
                f.write(('RCPT %s\n' % r).encode())
            f.write(('AUTH %s\n\n' % bool(session.authenticated)).encode())
            f.write(envelope.original_content)
        os.rename(path + '.tmp', path)
        return '250 OK'
def check(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user and data.password == password
    return AuthResult(success=ok, handled=False)
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
c = Controller(Saver(), hostname='127.0.0.1', port=port, authenticator=check,
               auth_require_tls=False, decode_data=False)
c.start()
signal.sigwait([signal.SIGTERM])
c.stop()
)PY";
