// The Winsock functions over POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {
// The system's values, taken before its macros give way to Winsock's names below.
constexpr int kSolSocket = SOL_SOCKET;
constexpr int kSoDebug = SO_DEBUG;
constexpr int kSoAcceptConn = SO_ACCEPTCONN;
constexpr int kSoReuseAddr = SO_REUSEADDR;
constexpr int kSoKeepAlive = SO_KEEPALIVE;
constexpr int kSoDontRoute = SO_DONTROUTE;
constexpr int kSoBroadcast = SO_BROADCAST;
constexpr int kSoLinger = SO_LINGER;
constexpr int kSoOobInline = SO_OOBINLINE;
constexpr int kSoSndBuf = SO_SNDBUF;
constexpr int kSoRcvBuf = SO_RCVBUF;
constexpr int kSoError = SO_ERROR;
constexpr int kSoType = SO_TYPE;
constexpr int kIpProtoTcp = IPPROTO_TCP;
constexpr int kTcpNoDelay = TCP_NODELAY;
constexpr int kAfInet = AF_INET;
constexpr int kSockStream = SOCK_STREAM;
constexpr int kSockDgram = SOCK_DGRAM;
constexpr int kMsgOob = MSG_OOB;
constexpr int kMsgPeek = MSG_PEEK;
// kFionRead is the request number that ioctlsocket hands to ::ioctl, while the name FIONREAD below
// stands for Winsock's command code, which callers pass in.
constexpr int kFionRead = FIONREAD;
using SysSockaddrIn = ::sockaddr_in;
using SysSockaddr = ::sockaddr;
}  // namespace

#undef SOL_SOCKET
#undef SO_DEBUG
#undef SO_ACCEPTCONN
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_DONTROUTE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_OOBINLINE
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef AF_UNSPEC
#undef AF_INET
#undef PF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef IPPROTO_IP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef INADDR_ANY
#undef INADDR_LOOPBACK
#undef INADDR_BROADCAST
#undef INADDR_NONE
#undef MSG_OOB
#undef MSG_PEEK
#undef SOMAXCONN
#undef FIONREAD
#undef FIONBIO
#undef htonl
#undef htons
#undef ntohl
#undef ntohs

#include "platform/winsock/Winsock.h"

namespace platform::winsock {

namespace {

// Counts successful WSAStartup calls that have not yet been matched by a WSACleanup. Started() and
// the functions that check it work only while the count is above zero, so nested start-ups need
// the same number of clean-ups.
std::atomic<int> g_Started{0};

// Maps each Winsock handle to its descriptor. Every read or change of Fds or Last is made under
// Lock, because any thread may create, look up or close a socket.
struct Sockets {
  std::mutex Lock;
  std::map<SOCKET, int> Fds;
  // NewHandle pre-increments Last, so the first handle is 0x101 and each later one is one higher.
  // closesocket erases its entry, but the number is never handed out again.
  SOCKET Last = 0x100;  // handles are never 0 and never a reused value
};

// Allocated once and never freed, so calls made while other statics are being destroyed still find
// the table.
Sockets& Table() {
  static auto* T = new Sockets;
  return *T;
}

// Functions that return a handle or a pointer use it as "Fail(X), INVALID_SOCKET", which sets the
// error and discards the SOCKET_ERROR.
int Fail(int Code) {
  WSASetLastError(Code);
  return SOCKET_ERROR;
}

// Reads errno at once, so it must run before any other call that could change errno.
int FailErrno() { return Fail(ErrnoToWsa(errno)); }

// The descriptor of a handle, or -1 with WSAENOTSOCK.
int FdOf(SOCKET S) {
  Sockets& T = Table();
  std::lock_guard G(T.Lock);
  auto It = T.Fds.find(S);
  if (It != T.Fds.end()) return It->second;
  // Callers test for a negative result and return SOCKET_ERROR at once, with this error already
  // set.
  WSASetLastError(WSAENOTSOCK);
  return -1;
}

// Registers a descriptor under a fresh handle. The handle owns the descriptor until closesocket
// erases it and closes the descriptor.
SOCKET NewHandle(int Fd) {
  Sockets& T = Table();
  std::lock_guard G(T.Lock);
  const SOCKET S = ++T.Last;
  T.Fds[S] = Fd;
  return S;
}

bool Started() {
  if (g_Started.load() > 0) return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

// A Winsock IPv4 address record to the system's; false with WSAEFAULT / WSAEAFNOSUPPORT.
bool ToSystem(const sockaddr* Name, int NameLen, SysSockaddrIn& Out) {
  // A longer record is accepted, and only its first sizeof(sockaddr_in) bytes are read. Copying
  // with memcpy avoids reading the caller's bytes through a pointer that may be misaligned.
  if (!Name || NameLen < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT), false;
  sockaddr_in In;
  std::memcpy(&In, Name, sizeof In);
  // AF_INET here is Winsock's value, because the system macro was undefined above. kAfInet is the
  // system's value.
  if (In.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT), false;
  // Zeroing clears sin_zero and any other fields of the system record. Port and address are
  // already in network byte order and are copied unchanged.
  Out = SysSockaddrIn{};
  Out.sin_family = kAfInet;
  Out.sin_port = In.sin_port;
  Out.sin_addr.s_addr = In.sin_addr.s_addr;
  return true;
}

// Writes the Winsock layout and sets *NameLen to the size written. When the caller's length is too
// small it fails with WSAEFAULT and writes nothing.
bool FromSystem(const SysSockaddrIn& In, sockaddr* Name, int* NameLen) {
  if (!Name || !NameLen || *NameLen < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT), false;
  sockaddr_in Out{};
  Out.sin_family = AF_INET;
  Out.sin_port = In.sin_port;
  Out.sin_addr.s_addr = In.sin_addr.s_addr;
  std::memcpy(Name, &Out, sizeof Out);
  *NameLen = sizeof Out;
  return true;
}

// ErrnoToWsa in the exact ErrorTranslator type. WSAAsyncSelect passes it to SelectSocket so that
// socket-event messages carry Winsock codes.
int TranslateErrno(int E) { return ErrnoToWsa(E); }

// Lays a host entry out in Buf: the record, the list of aliases (empty), the address list,
// the addresses and the name. Returns the size used, or the size needed as a negative.
int LayOutHost(char* Buf, int BufLen, const std::string& Name, const std::vector<std::uint32_t>& Addresses) {
  // Example with 8-byte pointers, two addresses and a 9-character name: the alias list sits at
  // sizeof(hostent), the address list 8 bytes later with 3 slots (24 bytes), then 8 address bytes,
  // then 10 name bytes. Need is sizeof(hostent)+50.
  constexpr std::size_t P = sizeof(char*);
  // Only the first 32 addresses are laid out. Any further ones are dropped.
  const std::size_t Count = std::min<std::size_t>(Addresses.size(), 32);
  const std::size_t Aliases = sizeof(hostent);
  const std::size_t List = Aliases + P;
  const std::size_t Bytes = List + (Count + 1) * P;
  const std::size_t NameAt = Bytes + Count * 4;
  const std::size_t Need = NameAt + Name.size() + 1;
  // A null, too small or misaligned buffer gets the needed size back as a negative number. Callers
  // turn that into WSAENOBUFS and report the size.
  if (!Buf || BufLen < 0 || std::size_t(BufLen) < Need ||
      reinterpret_cast<std::uintptr_t>(Buf) % alignof(hostent) != 0)
    return -int(Need);
  auto* H = reinterpret_cast<hostent*>(Buf);
  auto** AliasList = reinterpret_cast<char**>(Buf + Aliases);
  auto** AddrList = reinterpret_cast<char**>(Buf + List);
  // No aliases are given, so the alias list is only its null terminator.
  AliasList[0] = nullptr;
  for (std::size_t I = 0; I < Count; ++I) {
    char* At = Buf + Bytes + I * 4;
    // Each address is copied as its 4 raw bytes, still in network byte order.
    std::memcpy(At, &Addresses[I], 4);
    AddrList[I] = At;
  }
  AddrList[Count] = nullptr;
  std::memcpy(Buf + NameAt, Name.c_str(), Name.size() + 1);
  H->h_name = Buf + NameAt;
  H->h_aliases = AliasList;
  H->h_addrtype = AF_INET;
  H->h_length = 4;
  H->h_addr_list = AddrList;
  return int(Need);
}

// The calling thread's buffer for the blocking look-ups, as Winsock keeps one per thread.
char* ThreadHostBuffer() {
  // One buffer per thread, aligned for hostent so that LayOutHost's alignment test passes. Each
  // blocking look-up on a thread overwrites the entry the previous one returned.
  alignas(hostent) thread_local char Buf[MAXGETHOSTSTRUCT];
  return Buf;
}

// A look-up outcome in Winsock terms. When Error is not 0, Name and Addresses stay empty.
struct NameResult {
  int Error = 0;
  std::string Name;
  std::vector<std::uint32_t> Addresses;
};

NameResult FromLookup(const winmsg::HostLookupResult& L) {
  NameResult R;
  // AddrInfoToWsa needs the saved errno only for EAI_SYSTEM.
  R.Error = AddrInfoToWsa(L.AddrInfoError, L.Errno);
  if (R.Error == 0) {
    R.Name = L.CanonicalName;
    R.Addresses = L.Addresses;
  }
  return R;
}

// Blocks the calling thread for the whole getaddrinfo look-up.
NameResult ResolveName(const std::string& Name) { return FromLookup(winmsg::LookupHostNow(Name)); }

// A reverse look-up. NI_NAMEREQD makes an address without a name an error, instead of returning it
// as numeric text. On success the entry holds just the one address that was asked about.
NameResult ResolveAddress(std::uint32_t Addr) {
  NameResult R;
  SysSockaddrIn In{};
  In.sin_family = kAfInet;
  In.sin_addr.s_addr = Addr;
  char Host[NI_MAXHOST];
  const int E = ::getnameinfo(reinterpret_cast<SysSockaddr*>(&In), sizeof In, Host, sizeof Host, nullptr, 0,
                              NI_NAMEREQD);
  if (E != 0) {
    R.Error = AddrInfoToWsa(E, errno);
    return R;
  }
  R.Name = Host;
  R.Addresses.push_back(Addr);
  return R;
}

// Returns a pointer into the thread's buffer, which stays valid until the next blocking host
// look-up on the same thread. A result larger than MAXGETHOSTSTRUCT fails with WSAENOBUFS.
hostent* HostEntry(const NameResult& R) {
  if (R.Error != 0) {
    WSASetLastError(R.Error);
    return nullptr;
  }
  char* Buf = ThreadHostBuffer();
  if (LayOutHost(Buf, MAXGETHOSTSTRUCT, R.Name, R.Addresses) < 0) {
    WSASetLastError(WSAENOBUFS);
    return nullptr;
  }
  return reinterpret_cast<hostent*>(Buf);
}

// Hands a look-up's result to the window the way Winsock does: the entry in the caller's
// buffer, then the message with the buffer length and the error.
void Reply(HWND Wnd, u_int Msg, HANDLE Request, const NameResult& R, char* Buf, int BufLen) {
  int Error = R.Error;
  int Len = 0;
  // Example: BufLen 100 with an entry needing 140 posts a low word of 140 and a high word of
  // WSAENOBUFS, so the caller learns the size to retry with. A failed look-up posts length 0 with
  // its error.
  if (Error == 0) {
    Len = LayOutHost(Buf, BufLen, R.Name, R.Addresses);
    if (Len < 0) {
      Error = WSAENOBUFS;
      Len = -Len;
    }
  }
  // The request handle goes in wParam. Length and error are each cut to 16 bits by the casts.
  winmsg::PostMessage(Wnd, Msg, Request, winmsg::MAKELPARAM(std::uint16_t(Len), std::uint16_t(Error)));
}

// Thread-local storage for the entries that the blocking service calls return. The alias list
// holds only its null terminator.
struct ServiceBuffer {
  servent Entry;
  char* Aliases[1];
  char Name[64];
  char Proto[16];
};

// Copies the system entry into the thread's buffer, so the result outlives the caller's work
// buffer. snprintf cuts the texts to their field sizes, keeping a terminator. The port stays in
// network byte order.
servent* Service(const ::servent* Found) {
  thread_local ServiceBuffer B;
  if (!Found) {
    WSASetLastError(WSANO_DATA);
    return nullptr;
  }
  std::snprintf(B.Name, sizeof B.Name, "%s", Found->s_name);
  std::snprintf(B.Proto, sizeof B.Proto, "%s", Found->s_proto ? Found->s_proto : "");
  B.Aliases[0] = nullptr;
  B.Entry = servent{B.Name, B.Aliases, short(Found->s_port), B.Proto};
  return &B.Entry;
}

// A service entry as found on the worker thread, kept until the owner thread writes it out.
struct ServiceResult {
  // When Error is not 0, the other fields are left empty.
  int Error = 0;
  std::string Name;
  std::vector<std::string> Aliases;
  short Port = 0;  // network byte order
  std::string Proto;
};

// getservbyname_r / getservbyport_r with a work buffer grown until the entry fits.
template <class Call>
ServiceResult FindService(Call&& Lookup) {
  ServiceResult R;
  // Sizes tried are 1024, 2048 and so on up to 65536, seven calls at most. An ERANGE at 65536 ends
  // the loop and is reported as WSANO_RECOVERY.
  std::vector<char> Work(1024);
  ::servent Entry{};
  ::servent* Found = nullptr;
  int E;
  while ((E = Lookup(&Entry, Work.data(), Work.size(), &Found)) == ERANGE && Work.size() < 65536)
    Work.resize(Work.size() * 2);
  if (E != 0 || !Found) {
    // A zero result with no entry, or ENOENT, means the service is unknown (WSANO_DATA). Any other
    // error is WSANO_RECOVERY.
    R.Error = E == 0 || E == ENOENT ? WSANO_DATA : WSANO_RECOVERY;
    return R;
  }
  // Everything is copied out of Entry, because its pointers point into Work, which is freed when
  // this returns.
  R.Name = Found->s_name ? Found->s_name : "";
  for (char** A = Found->s_aliases; A && *A; ++A) R.Aliases.emplace_back(*A);
  R.Port = short(Found->s_port);
  R.Proto = Found->s_proto ? Found->s_proto : "";
  return R;
}

// Lays a service entry out in Buf: the record, the alias list, then the texts (name, aliases,
// protocol). Returns the size used, or the size needed as a negative.
int LayOutService(char* Buf, int BufLen, const ServiceResult& R) {
  constexpr std::size_t P = sizeof(char*);
  const std::size_t List = sizeof(servent);
  // Example with 8-byte pointers, name "http", aliases "a" and "bc", and protocol "tcp": 3 list
  // slots (24) plus 5, 2, 3 and 4 text bytes gives sizeof(servent)+38.
  std::size_t Need = List + (R.Aliases.size() + 1) * P + R.Name.size() + 1 + R.Proto.size() + 1;
  for (const std::string& A : R.Aliases) Need += A.size() + 1;
  if (!Buf || BufLen < 0 || std::size_t(BufLen) < Need ||
      reinterpret_cast<std::uintptr_t>(Buf) % alignof(servent) != 0)
    return -int(Need);
  auto** AliasList = reinterpret_cast<char**>(Buf + List);
  // Texts begin after the alias slots, including the null slot, and are written in the same order
  // in which Need counted them.
  char* Text = Buf + List + (R.Aliases.size() + 1) * P;
  // Copies one text with its terminator and moves Text past it, returning where the text now
  // lives.
  auto Put = [&Text](const std::string& S) {
    char* At = Text;
    std::memcpy(At, S.c_str(), S.size() + 1);
    Text += S.size() + 1;
    return At;
  };
  auto* E = reinterpret_cast<servent*>(Buf);
  E->s_name = Put(R.Name);
  for (std::size_t I = 0; I < R.Aliases.size(); ++I) AliasList[I] = Put(R.Aliases[I]);
  AliasList[R.Aliases.size()] = nullptr;
  E->s_aliases = AliasList;
  // The port is stored as found, in network byte order.
  E->s_port = R.Port;
  E->s_proto = Put(R.Proto);
  return int(Need);
}

// As Reply, for a service entry.
void ReplyService(HWND Wnd, u_int Msg, HANDLE Request, const ServiceResult& R, char* Buf, int BufLen) {
  // Posts the same packing as Reply: the length or needed size in the low word and the error in
  // the high word.
  int Error = R.Error;
  int Len = 0;
  if (Error == 0) {
    Len = LayOutService(Buf, BufLen, R);
    if (Len < 0) {
      Error = WSAENOBUFS;
      Len = -Len;
    }
  }
  winmsg::PostMessage(Wnd, Msg, Request, winmsg::MAKELPARAM(std::uint16_t(Len), std::uint16_t(Error)));
}

// Runs a service look-up on the worker of Wnd's thread and replies on the owner thread.
HANDLE AsyncService(HWND Wnd, u_int Msg, char* Buf, int BufLen,
                    const std::function<ServiceResult()>& Lookup) {
  // The request handle is known only once the call has returned; the reply runs later.
  auto Id = std::make_shared<HANDLE>(0);
  // The outer lambda runs on the worker thread. The function it returns runs later on the owner
  // thread, where ReplyService writes into Buf. Buf is kept only as a pointer, so the caller's
  // buffer must stay valid until that reply.
  const HANDLE H = winmsg::AsyncCall(Wnd, [=] {
    // Held by shared_ptr, so copies of the returned function share one result.
    auto R = std::make_shared<ServiceResult>(Lookup());
    return std::function<void()>([=] { ReplyService(Wnd, Msg, *Id, *R, Buf, BufLen); });
  });
  *Id = H;
  // AsyncCall gives 0 when Wnd is not a window of the calling thread.
  if (H == 0) WSASetLastError(WSAEINVAL);
  return H;
}

// Winsock's option to the system's; false when there is no such option.
bool SystemOption(int Level, int Name, int& SysLevel, int& SysName) {
  // The inputs are Winsock's level and name, and the outputs are the system's. TCP_NODELAY is the
  // only option known at TCP level. The listed SOL_SOCKET names map one for one, and anything else
  // makes callers fail with WSAENOPROTOOPT.
  if (Level == IPPROTO_TCP && Name == TCP_NODELAY) {
    SysLevel = kIpProtoTcp;
    SysName = kTcpNoDelay;
    return true;
  }
  if (Level != SOL_SOCKET) return false;
  SysLevel = kSolSocket;
  switch (Name) {
    case SO_DEBUG: SysName = kSoDebug; return true;
    case SO_ACCEPTCONN: SysName = kSoAcceptConn; return true;
    case SO_REUSEADDR: SysName = kSoReuseAddr; return true;
    case SO_KEEPALIVE: SysName = kSoKeepAlive; return true;
    case SO_DONTROUTE: SysName = kSoDontRoute; return true;
    case SO_BROADCAST: SysName = kSoBroadcast; return true;
    case SO_LINGER: SysName = kSoLinger; return true;
    case SO_OOBINLINE: SysName = kSoOobInline; return true;
    case SO_SNDBUF: SysName = kSoSndBuf; return true;
    case SO_RCVBUF: SysName = kSoRcvBuf; return true;
    case SO_ERROR: SysName = kSoError; return true;
    case SO_TYPE: SysName = kSoType; return true;
    default: return false;
  }
}

// Only MSG_OOB and MSG_PEEK are translated. Any other flag bits are dropped.
int SystemFlags(int Flags) {
  int F = 0;
  if (Flags & MSG_OOB) F |= kMsgOob;
  if (Flags & MSG_PEEK) F |= kMsgPeek;
  return F;
}

}  // namespace

// ---- Start-up --------------------------------------------------------------------------

namespace {
// Returns its error code instead of setting the last error. The low byte is the major version and
// the high byte the minor. Requests below 1.1 are refused.
int StartUp(WORD Requested, WSADATA* Data, WORD High, const char* Description) {
  if (!Data) return WSAEFAULT;
  if (LOBYTE(Requested) < 1 || (LOBYTE(Requested) == 1 && HIBYTE(Requested) < 1)) return WSAVERNOTSUPPORTED;
  *Data = WSADATA{};
  // Example with High 2.2: a request for 1.1 or 2.0 is granted as asked, while 3.0 is lowered to
  // 2.2.
  const bool Lower = LOBYTE(Requested) < LOBYTE(High) ||
                     (LOBYTE(Requested) == LOBYTE(High) && HIBYTE(Requested) < HIBYTE(High));
  Data->wVersion = Lower ? Requested : High;
  Data->wHighVersion = High;
  std::snprintf(Data->szDescription, sizeof Data->szDescription, "%s", Description);
  std::snprintf(Data->szSystemStatus, sizeof Data->szSystemStatus, "Running");
  Data->iMaxSockets = 32767;
  Data->iMaxUdpDg = 65467;
  // Incremented only after every check has passed, so each successful call needs exactly one
  // WSACleanup.
  ++g_Started;
  return 0;
}
}  // namespace

int WSAStartup(WORD VersionRequested, WSADATA* Data) {
  return StartUp(VersionRequested, Data, MAKEWORD(2, 2), "Velkord Sockets 2.2 over POSIX");
}

int WSACleanup() {
  // Decrements only while the count is positive. A failed compare_exchange_weak reloads Now and
  // tries again, so two concurrent clean-ups at count 1 give one success and one
  // WSANOTINITIALISED.
  int Now = g_Started.load();
  while (Now > 0 && !g_Started.compare_exchange_weak(Now, Now - 1)) {
  }
  return Now > 0 ? 0 : Fail(WSANOTINITIALISED);
}

int WSAIsBlocking() { return 0; }

// ---- Sockets ---------------------------------------------------------------------------

SOCKET socket(int Af, int Type, int Protocol) {
  // Every socket is created non-blocking and close-on-exec. ioctlsocket with FIONBIO can clear the
  // non-blocking mode.
  if (!Started()) return INVALID_SOCKET;
  if (Af != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (Type != SOCK_STREAM && Type != SOCK_DGRAM) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  // A protocol of 0 is taken as the type's own protocol. For example, SOCK_DGRAM with IPPROTO_TCP
  // is refused.
  if (Protocol != 0 && Protocol != (Type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP))
    return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  const int Fd =
      ::socket(kAfInet, (Type == SOCK_STREAM ? kSockStream : kSockDgram) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (Fd < 0) return FailErrno(), INVALID_SOCKET;
  return NewHandle(Fd);
}

int closesocket(SOCKET S) {
  int Fd;
  {
    Sockets& T = Table();
    std::lock_guard G(T.Lock);
    // The entry is erased under the lock, so no other call can find the handle once the descriptor
    // starts closing.
    auto It = T.Fds.find(S);
    if (It == T.Fds.end()) return Fail(WSAENOTSOCK);
    Fd = It->second;
    T.Fds.erase(It);
  }
  // Called before ::close, while the number still names this socket. After close the system may
  // give the same number to a new descriptor.
  winmsg::ForgetSocket(Fd);
  ::close(Fd);
  return 0;
}

int bind(SOCKET S, const sockaddr* Name, int NameLen) {
  const int Fd = FdOf(S);
  SysSockaddrIn In;
  if (Fd < 0 || !ToSystem(Name, NameLen, In)) return SOCKET_ERROR;
  return ::bind(Fd, reinterpret_cast<SysSockaddr*>(&In), sizeof In) == 0 ? 0 : FailErrno();
}

int connect(SOCKET S, const sockaddr* Name, int NameLen) {
  const int Fd = FdOf(S);
  SysSockaddrIn In;
  if (Fd < 0 || !ToSystem(Name, NameLen, In)) return SOCKET_ERROR;
  // Windows refuses the any-address as a destination; this system would take it for the
  // local host.
  if (In.sin_addr.s_addr == 0) return Fail(WSAEADDRNOTAVAIL);
  // An immediate success still goes through SocketConnecting, so its outcome can come as
  // FD_CONNECT.
  if (::connect(Fd, reinterpret_cast<SysSockaddr*>(&In), sizeof In) == 0) {
    winmsg::SocketConnecting(Fd);
    return 0;
  }
  const int E = errno;
  switch (E) {
    case EINPROGRESS: winmsg::SocketConnecting(Fd); return Fail(WSAEWOULDBLOCK);
    case ECONNREFUSED:
    case ETIMEDOUT:
    case ENETUNREACH:
    case EHOSTUNREACH:
      // Winsock reports every outcome of a non-blocking connect through FD_CONNECT.
      if (winmsg::SocketConnecting(Fd, E)) return Fail(WSAEWOULDBLOCK);
      // SocketConnecting gave false, so the outcome will not come as FD_CONNECT and is returned
      // here instead.
      return Fail(ErrnoToWsa(E));
    default: return Fail(ErrnoToWsa(E));
  }
}

int listen(SOCKET S, int Backlog) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  // A negative backlog is taken as 0. SocketListening runs only after the system call succeeded.
  if (::listen(Fd, Backlog < 0 ? 0 : Backlog) != 0) return FailErrno();
  winmsg::SocketListening(Fd);
  return 0;
}

SOCKET accept(SOCKET S, sockaddr* Addr, int* AddrLen) {
  const int Fd = FdOf(S);
  if (Fd < 0) return INVALID_SOCKET;
  // Checked before accepting, so a bad address buffer fails without taking a pending connection
  // off the queue.
  if (Addr && (!AddrLen || *AddrLen < int(sizeof(sockaddr_in)))) return Fail(WSAEFAULT), INVALID_SOCKET;
  SysSockaddrIn In{};
  socklen_t Len = sizeof In;
  const int New = ::accept4(Fd, reinterpret_cast<SysSockaddr*>(&In), &Len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // errno is saved before Reenable, which may change it. FD_ACCEPT is re-enabled whether or not a
  // connection was taken.
  const int E = errno;
  winmsg::Reenable(Fd, winmsg::kFdAccept);
  if (New < 0) return Fail(ErrnoToWsa(E)), INVALID_SOCKET;
  // The check above ensures the buffer is large enough, so the result is not tested.
  if (Addr) FromSystem(In, Addr, AddrLen);
  winmsg::SocketAccepted(New);
  return NewHandle(New);
}

int recv(SOCKET S, char* Buf, int Len, int Flags) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  // A zero length with a null buffer is allowed.
  if (Len < 0 || (!Buf && Len > 0)) return Fail(WSAEFAULT);
  const ssize_t N = ::recv(Fd, Buf, std::size_t(Len), SystemFlags(Flags));
  const int E = errno;
  // MSG_OOB chooses which event is re-enabled. It is re-enabled on success and on failure alike,
  // and a result of 0 (peer closed) is returned as 0.
  winmsg::Reenable(Fd, (Flags & MSG_OOB) ? winmsg::kFdOob : winmsg::kFdRead);
  return N >= 0 ? int(N) : Fail(ErrnoToWsa(E));
}

int send(SOCKET S, const char* Buf, int Len, int Flags) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  if (Len < 0 || (!Buf && Len > 0)) return Fail(WSAEFAULT);
  // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, reported as WSAESHUTDOWN, instead
  // of raising SIGPIPE.
  const ssize_t N = ::send(Fd, Buf, std::size_t(Len), SystemFlags(Flags) | MSG_NOSIGNAL);
  if (N >= 0) return int(N);
  const int E = errno;
  // Only a send that would block re-enables FD_WRITE. Completed sends leave it as it is.
  if (E == EAGAIN || E == EWOULDBLOCK) winmsg::Reenable(Fd, winmsg::kFdWrite);
  return Fail(ErrnoToWsa(E));
}

int shutdown(SOCKET S, int How) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  // Any How other than SD_RECEIVE, SD_SEND or SD_BOTH gives WSAEINVAL.
  const int Sys = How == SD_RECEIVE ? SHUT_RD : How == SD_SEND ? SHUT_WR : How == SD_BOTH ? SHUT_RDWR : -1;
  if (Sys < 0) return Fail(WSAEINVAL);
  return ::shutdown(Fd, Sys) == 0 ? 0 : FailErrno();
}

int getsockname(SOCKET S, sockaddr* Name, int* NameLen) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  SysSockaddrIn In{};
  socklen_t Len = sizeof In;
  if (::getsockname(Fd, reinterpret_cast<SysSockaddr*>(&In), &Len) != 0) return FailErrno();
  // FromSystem checks the caller's length and writes back the size it used.
  return FromSystem(In, Name, NameLen) ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET S, sockaddr* Name, int* NameLen) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  SysSockaddrIn In{};
  socklen_t Len = sizeof In;
  if (::getpeername(Fd, reinterpret_cast<SysSockaddr*>(&In), &Len) != 0) return FailErrno();
  return FromSystem(In, Name, NameLen) ? 0 : SOCKET_ERROR;
}

int getsockopt(SOCKET S, int Level, int OptName, char* OptVal, int* OptLen) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  int SysLevel, SysName;
  // An unknown option is reported before null pointers are.
  if (!SystemOption(Level, OptName, SysLevel, SysName)) return Fail(WSAENOPROTOOPT);
  if (!OptVal || !OptLen) return Fail(WSAEFAULT);
  if (OptName == SO_LINGER && Level == SOL_SOCKET) {
    if (*OptLen < int(sizeof(linger))) return Fail(WSAEFAULT);
    ::linger L{};
    socklen_t Len = sizeof L;
    if (::getsockopt(Fd, SysLevel, SysName, &L, &Len) != 0) return FailErrno();
    // The system's int fields are narrowed to Winsock's u_short fields.
    const linger Out{u_short(L.l_onoff), u_short(L.l_linger)};
    std::memcpy(OptVal, &Out, sizeof Out);
    *OptLen = sizeof Out;
    return 0;
  }
  if (*OptLen < int(sizeof(int))) return Fail(WSAEFAULT);
  int Value = 0;
  socklen_t Len = sizeof Value;
  if (::getsockopt(Fd, SysLevel, SysName, &Value, &Len) != 0) return FailErrno();
  // A pending socket error is translated to its WSA code, and any type other than datagram reads
  // as SOCK_STREAM. Other options come back as the int the system gives.
  if (Level == SOL_SOCKET && OptName == SO_ERROR && Value != 0) Value = ErrnoToWsa(Value);
  if (Level == SOL_SOCKET && OptName == SO_TYPE) Value = Value == kSockDgram ? SOCK_DGRAM : SOCK_STREAM;
  std::memcpy(OptVal, &Value, sizeof Value);
  *OptLen = sizeof Value;
  return 0;
}

int setsockopt(SOCKET S, int Level, int OptName, const char* OptVal, int OptLen) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  int SysLevel, SysName;
  if (!SystemOption(Level, OptName, SysLevel, SysName)) return Fail(WSAENOPROTOOPT);
  // Options that can only be read are refused.
  if (Level == SOL_SOCKET && (OptName == SO_ERROR || OptName == SO_TYPE || OptName == SO_ACCEPTCONN))
    return Fail(WSAENOPROTOOPT);
  if (!OptVal) return Fail(WSAEFAULT);
  if (OptName == SO_LINGER && Level == SOL_SOCKET) {
    if (OptLen < int(sizeof(linger))) return Fail(WSAEFAULT);
    linger In;
    std::memcpy(&In, OptVal, sizeof In);
    const ::linger L{In.l_onoff, In.l_linger};
    return ::setsockopt(Fd, SysLevel, SysName, &L, sizeof L) == 0 ? 0 : FailErrno();
  }
  // Values shorter than an int are copied into a zeroed int, so a one-byte non-zero flag becomes a
  // non-zero int. Only the first sizeof(int) bytes of a longer value are used.
  if (OptLen < 1) return Fail(WSAEFAULT);
  int Value = 0;
  std::memcpy(&Value, OptVal, std::size_t(std::min<int>(OptLen, sizeof Value)));
  return ::setsockopt(Fd, SysLevel, SysName, &Value, sizeof Value) == 0 ? 0 : FailErrno();
}

int ioctlsocket(SOCKET S, long Cmd, u_long* Argp) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  if (!Argp) return Fail(WSAEFAULT);
  // A non-zero *Argp sets O_NONBLOCK and zero clears it, keeping the other file status flags.
  if (Cmd == FIONBIO) {
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags < 0) return FailErrno();
    const int New = *Argp ? Flags | O_NONBLOCK : Flags & ~O_NONBLOCK;
    return ::fcntl(Fd, F_SETFL, New) == 0 ? 0 : FailErrno();
  }
  if (Cmd == FIONREAD) {
    int Avail = 0;
    // Reports the bytes the system says are waiting to be read. Any other command gives WSAEINVAL.
    if (::ioctl(Fd, kFionRead, &Avail) != 0) return FailErrno();
    *Argp = u_long(Avail);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int WSAAsyncSelect(SOCKET S, HWND Wnd, u_int Msg, long Event) {
  const int Fd = FdOf(S);
  if (Fd < 0) return SOCKET_ERROR;
  const int Flags = ::fcntl(Fd, F_GETFL);
  // Winsock makes a socket that is being selected non-blocking, and this does the same.
  if (Flags >= 0) ::fcntl(Fd, F_SETFL, Flags | O_NONBLOCK);
  // 0x3F keeps the six event bits kFdRead to kFdClose. S is passed as WParam, so each message
  // carries the Winsock handle, and a mask of 0 ends the watch.
  if (!winmsg::SelectSocket(Fd, Wnd, Msg, S, std::uint32_t(Event) & 0x3F, &TranslateErrno))
    return Fail(WSAEINVAL);
  return 0;
}

// ---- Byte order and addresses ----------------------------------------------------------

u_long htonl(u_long HostLong) { return ::htonl(HostLong); }
u_short htons(u_short HostShort) { return ::htons(HostShort); }
u_long ntohl(u_long NetLong) { return ::ntohl(NetLong); }
u_short ntohs(u_short NetShort) { return ::ntohs(NetShort); }

namespace {
// Checks the handle, then the output pointer. The socket is not otherwise used by the byte-order
// calls.
int OnSocket(SOCKET S, const void* Out) {
  if (FdOf(S) < 0) return SOCKET_ERROR;
  return Out ? 0 : Fail(WSAEFAULT);
}
}  // namespace

int WSAHtonl(SOCKET S, u_long HostLong, u_long* NetLong) {
  if (OnSocket(S, NetLong) != 0) return SOCKET_ERROR;
  *NetLong = ::htonl(HostLong);
  return 0;
}
int WSAHtons(SOCKET S, u_short HostShort, u_short* NetShort) {
  if (OnSocket(S, NetShort) != 0) return SOCKET_ERROR;
  *NetShort = ::htons(HostShort);
  return 0;
}
int WSANtohl(SOCKET S, u_long NetLong, u_long* HostLong) {
  if (OnSocket(S, HostLong) != 0) return SOCKET_ERROR;
  *HostLong = ::ntohl(NetLong);
  return 0;
}
int WSANtohs(SOCKET S, u_short NetShort, u_short* HostShort) {
  if (OnSocket(S, HostShort) != 0) return SOCKET_ERROR;
  *HostShort = ::ntohs(NetShort);
  return 0;
}

unsigned long inet_addr(const char* Cp) {
  ::in_addr A{};
  // inet_aton also accepts short and non-decimal forms such as "127.1". The result is in network
  // byte order.
  if (!Cp || ::inet_aton(Cp, &A) == 0) return INADDR_NONE;
  return A.s_addr;
}

char* inet_ntoa(in_addr In) {
  thread_local char Buf[16];
  const auto* B = reinterpret_cast<const unsigned char*>(&In.s_addr);
  std::snprintf(Buf, sizeof Buf, "%u.%u.%u.%u", B[0], B[1], B[2], B[3]);
  return Buf;
}

// ---- Names -----------------------------------------------------------------------------

int gethostname(char* Name, int NameLen) {
  if (!Started()) return SOCKET_ERROR;
  // The zeroed buffer and the length one short keep the result terminated even if the system cuts
  // the name short.
  char Buf[256] = {};
  if (::gethostname(Buf, sizeof Buf - 1) != 0) return FailErrno();
  // NameLen must also hold the terminator, so a name of 3 characters needs at least 4. Nothing is
  // copied on failure.
  if (!Name || NameLen <= int(std::strlen(Buf))) return Fail(WSAEFAULT);
  std::memcpy(Name, Buf, std::strlen(Buf) + 1);
  return 0;
}

hostent* gethostbyname(const char* Name) {
  if (!Started()) return nullptr;
  // The entry lives in the thread's buffer until the next blocking host look-up on this thread.
  return HostEntry(ResolveName(Name ? Name : ""));
}

hostent* gethostbyaddr(const char* Addr, int Len, int Type) {
  if (!Started()) return nullptr;
  // Only a 4-byte IPv4 address is taken, and its bytes are used as given, in network byte order.
  if (!Addr || Len != 4) return WSASetLastError(WSAEFAULT), nullptr;
  if (Type != AF_INET) return WSASetLastError(WSAEAFNOSUPPORT), nullptr;
  std::uint32_t A;
  std::memcpy(&A, Addr, 4);
  return HostEntry(ResolveAddress(A));
}

servent* getservbyname(const char* Name, const char* Proto) {
  if (!Name) return WSASetLastError(WSAEFAULT), nullptr;
  ::servent Entry{};
  ::servent* Found = nullptr;
  // Entry and Work are local, so Service copies the entry before they go. Any failure of
  // getservbyname_r leaves Found null, which reads as WSANO_DATA.
  char Work[1024];
  ::getservbyname_r(Name, Proto, &Entry, Work, sizeof Work, &Found);
  return Service(Found);
}

servent* getservbyport(int Port, const char* Proto) {
  ::servent Entry{};
  ::servent* Found = nullptr;
  // Port is passed unchanged, in network byte order as getservbyport_r takes it.
  char Work[1024];
  ::getservbyport_r(Port, Proto, &Entry, Work, sizeof Work, &Found);
  return Service(Found);
}

HANDLE WSAAsyncGetHostByName(HWND Wnd, u_int Msg, const char* Name, char* Buf, int BufLen) {
  if (!Started()) return 0;
  if (!Name || !Buf) return WSASetLastError(WSAEFAULT), 0;
  // The name is copied into the std::string parameter before this returns. winmsg passes the
  // request handle to the callback, so no shared Id is needed here.
  const HANDLE H = winmsg::AsyncHostLookup(
      Wnd, Name, [Wnd, Msg, Buf, BufLen](std::uint32_t Id, const winmsg::HostLookupResult& L) {
        Reply(Wnd, Msg, Id, FromLookup(L), Buf, BufLen);
      });
  if (H == 0) WSASetLastError(WSAEINVAL);
  return H;
}

HANDLE WSAAsyncGetHostByAddr(HWND Wnd, u_int Msg, const char* Addr, int Len, int Type, char* Buf,
                             int BufLen) {
  if (!Started()) return 0;
  if (!Addr || !Buf || Len != 4) return WSASetLastError(WSAEFAULT), 0;
  if (Type != AF_INET) return WSASetLastError(WSAEAFNOSUPPORT), 0;
  std::uint32_t A;
  // The address is copied now, so the caller's bytes are not read later on the worker thread.
  std::memcpy(&A, Addr, 4);
  // The request handle is known only once the call has returned; the reply runs later.
  auto Id = std::make_shared<HANDLE>(0);
  const HANDLE H = winmsg::AsyncCall(Wnd, [=] {
    auto R = std::make_shared<NameResult>(ResolveAddress(A));
    return std::function<void()>([=] { Reply(Wnd, Msg, *Id, *R, Buf, BufLen); });
  });
  *Id = H;
  if (H == 0) WSASetLastError(WSAEINVAL);
  return H;
}

HANDLE WSAAsyncGetServByName(HWND Wnd, u_int Msg, const char* Name, const char* Proto, char* Buf,
                             int BufLen) {
  if (!Started()) return 0;
  if (!Name || !Buf) return WSASetLastError(WSAEFAULT), 0;
  // The caller's texts may be gone by the time the worker runs.
  return AsyncService(
      Wnd, Msg, Buf, BufLen,
      [Name = std::string(Name), Proto = Proto ? std::optional<std::string>(Proto) : std::nullopt] {
        // The inner lambda borrows the captured texts only for the length of the FindService call.
        return FindService([&](::servent* E, char* W, std::size_t N, ::servent** F) {
          return ::getservbyname_r(Name.c_str(), Proto ? Proto->c_str() : nullptr, E, W, N, F);
        });
      });
}

HANDLE WSAAsyncGetServByPort(HWND Wnd, u_int Msg, int Port, const char* Proto, char* Buf, int BufLen) {
  if (!Started()) return 0;
  if (!Buf) return WSASetLastError(WSAEFAULT), 0;
  return AsyncService(Wnd, Msg, Buf, BufLen,
                      [Port, Proto = Proto ? std::optional<std::string>(Proto) : std::nullopt] {
                        return FindService([&](::servent* E, char* W, std::size_t N, ::servent** F) {
                          return ::getservbyport_r(Port, Proto ? Proto->c_str() : nullptr, E, W, N, F);
                        });
                      });
}

int WSACancelAsyncRequest(HANDLE AsyncTaskHandle) {
  // Unknown or finished requests give WSAEINVAL. A host-name look-up cancelled in time posts no
  // reply.
  return winmsg::CancelAsync(AsyncTaskHandle) ? 0 : Fail(WSAEINVAL);
}

// ---- Error codes -----------------------------------------------------------------------

int ErrnoToWsa(int Errno) {
  // 0 maps to 0, so a success passes through. Both ENOMEM and ENOBUFS become WSAENOBUFS, EPIPE
  // becomes WSAESHUTDOWN, and any errno not listed becomes WSASYSCALLFAILURE.
  switch (Errno) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN:
    case EPIPE: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return WSASYSCALLFAILURE;
  }
}

int AddrInfoToWsa(int AddrInfoError, int Errno) {
  // Only EAI_SYSTEM looks at Errno. Any code not listed becomes WSANO_RECOVERY.
  switch (AddrInfoError) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SYSTEM: return ErrnoToWsa(Errno);
    default: return WSANO_RECOVERY;
  }
}

}  // namespace platform::winsock
