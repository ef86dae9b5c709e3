#pragma once
// The line-echo bench: the library's server runs in a child process of its own (this header
// keeps the Winsock names away from the driver's system socket headers).

namespace velkord::bench {

// Serves line echo with TZolvServer on 127.0.0.1 (every received line goes straight back
// with PutString) on the calling thread until the process is killed. The listening port is
// written to PortFd as decimal text ending in a newline first.
[[noreturn]] void RunLibraryEchoServer(int PortFd);

}  // namespace velkord::bench
