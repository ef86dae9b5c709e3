#pragma once
// The Windows Sockets interface over POSIX sockets: its names, constants, error codes and
// record layouts, and the modules "ws2_32.dll" (2.2) and "wsock32.dll" (1.1) whose exports
// a program binds by name at run time (LoadLibraryA, GetProcAddress).
//
// Socket handles are integers never reused, not descriptors. Every socket is non-blocking;
// send never raises SIGPIPE. Errors are Winsock codes (WSAGetLastError), errno mapped.
//
// The names are Winsock's, so this header cannot share a translation unit with the system's
// socket headers, whose macros carry the same names.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winmsg/Komunikaty.h"

namespace platform::winsock {

using winmsg::HWND;
using u_char = std::uint8_t;
using u_short = std::uint16_t;
using u_int = std::uint32_t;
using u_long = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SOCKET = std::uint32_t;
using HANDLE = std::uint32_t;  // an asynchronous request
using HMODULE = std::uint32_t;
using FARPROC = void (*)();

inline constexpr SOCKET INVALID_SOCKET = 0xFFFFFFFFu;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int PF_INET = AF_INET;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_DEBUG = 0x0001;
inline constexpr int SO_ACCEPTCONN = 0x0002;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_KEEPALIVE = 0x0008;
inline constexpr int SO_DONTROUTE = 0x0010;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_LINGER = 0x0080;
inline constexpr int SO_OOBINLINE = 0x0100;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
inline constexpr int SO_ERROR = 0x1007;
inline constexpr int SO_TYPE = 0x1008;
inline constexpr int TCP_NODELAY = 0x0001;

inline constexpr u_long INADDR_ANY = 0x00000000u;
inline constexpr u_long INADDR_LOOPBACK = 0x7F000001u;
inline constexpr u_long INADDR_BROADCAST = 0xFFFFFFFFu;
inline constexpr u_long INADDR_NONE = 0xFFFFFFFFu;

inline constexpr int MSG_OOB = 0x1;
inline constexpr int MSG_PEEK = 0x2;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;
inline constexpr int SOMAXCONN = 0x7FFFFFFF;
inline constexpr long FIONREAD = 0x4004667Fl;
inline constexpr long FIONBIO = long(0x8004667Eu);

inline constexpr long FD_READ = long(winmsg::kFdRead);
inline constexpr long FD_WRITE = long(winmsg::kFdWrite);
inline constexpr long FD_OOB = long(winmsg::kFdOob);
inline constexpr long FD_ACCEPT = long(winmsg::kFdAccept);
inline constexpr long FD_CONNECT = long(winmsg::kFdConnect);
inline constexpr long FD_CLOSE = long(winmsg::kFdClose);

inline constexpr int MAXGETHOSTSTRUCT = 1024;
inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

// Error codes.
inline constexpr int WSABASEERR = 10000;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
inline constexpr int WSAENOMORE = 10102;
inline constexpr int WSAECANCELLED = 10103;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// System error codes of the module functions.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

constexpr WORD MAKEWORD(u_char Low, u_char High) { return WORD(Low | (WORD(High) << 8)); }
constexpr u_char LOBYTE(WORD W) { return u_char(W & 0xFF); }
constexpr u_char HIBYTE(WORD W) { return u_char(W >> 8); }
constexpr std::uint16_t WSAGETSELECTEVENT(winmsg::LPARAM L) { return winmsg::LOWORD(L); }
constexpr std::uint16_t WSAGETSELECTERROR(winmsg::LPARAM L) { return winmsg::HIWORD(L); }
constexpr std::uint16_t WSAGETASYNCBUFLEN(winmsg::LPARAM L) { return winmsg::LOWORD(L); }
constexpr std::uint16_t WSAGETASYNCERROR(winmsg::LPARAM L) { return winmsg::HIWORD(L); }

// Records, in Winsock's field order. Addresses and ports are in network byte order.
struct in_addr {
  u_long s_addr;
};
struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  short sin_family;
  u_short sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);

// Returned in a buffer: the lists and texts follow the record in the same buffer.
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
struct servent {
  char* s_name;
  char** s_aliases;
  short s_port;
  char* s_proto;
};

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  u_short iMaxSockets;
  u_short iMaxUdpDg;
  char* lpVendorInfo;
};

struct linger {
  u_short l_onoff;
  u_short l_linger;
};

// ---- The functions ---------------------------------------------------------------------

SOCKET accept(SOCKET S, sockaddr* Addr, int* AddrLen);
int bind(SOCKET S, const sockaddr* Name, int NameLen);
int closesocket(SOCKET S);
int connect(SOCKET S, const sockaddr* Name, int NameLen);
hostent* gethostbyaddr(const char* Addr, int Len, int Type);
hostent* gethostbyname(const char* Name);
int gethostname(char* Name, int NameLen);
int getpeername(SOCKET S, sockaddr* Name, int* NameLen);
servent* getservbyname(const char* Name, const char* Proto);
servent* getservbyport(int Port, const char* Proto);
int getsockname(SOCKET S, sockaddr* Name, int* NameLen);
int getsockopt(SOCKET S, int Level, int OptName, char* OptVal, int* OptLen);
u_long htonl(u_long HostLong);
u_short htons(u_short HostShort);
unsigned long inet_addr(const char* Cp);
char* inet_ntoa(in_addr In);
int ioctlsocket(SOCKET S, long Cmd, u_long* Argp);
int listen(SOCKET S, int Backlog);
u_long ntohl(u_long NetLong);
u_short ntohs(u_short NetShort);
int recv(SOCKET S, char* Buf, int Len, int Flags);
int send(SOCKET S, const char* Buf, int Len, int Flags);
int setsockopt(SOCKET S, int Level, int OptName, const char* OptVal, int OptLen);
int shutdown(SOCKET S, int How);
SOCKET socket(int Af, int Type, int Protocol);

HANDLE WSAAsyncGetHostByAddr(HWND Wnd, u_int Msg, const char* Addr, int Len, int Type, char* Buf, int BufLen);
HANDLE WSAAsyncGetHostByName(HWND Wnd, u_int Msg, const char* Name, char* Buf, int BufLen);
// The entry is written into Buf (a servent and its texts) on the calling thread just before
// Msg is posted; Port is in network byte order, a null Proto matches any protocol.
HANDLE WSAAsyncGetServByName(HWND Wnd, u_int Msg, const char* Name, const char* Proto, char* Buf, int BufLen);
HANDLE WSAAsyncGetServByPort(HWND Wnd, u_int Msg, int Port, const char* Proto, char* Buf, int BufLen);
int WSAAsyncSelect(SOCKET S, HWND Wnd, u_int Msg, long Event);
int WSACancelAsyncRequest(HANDLE AsyncTaskHandle);
int WSACleanup();
int WSAGetLastError();
int WSAIsBlocking();
void WSASetLastError(int Error);
int WSAStartup(WORD VersionRequested, WSADATA* Data);
int WSAHtonl(SOCKET S, u_long HostLong, u_long* NetLong);
int WSAHtons(SOCKET S, u_short HostShort, u_short* NetShort);
int WSANtohl(SOCKET S, u_long NetLong, u_long* HostLong);
int WSANtohs(SOCKET S, u_short NetShort, u_short* HostShort);

// ---- Modules ---------------------------------------------------------------------------

struct Export {
  std::string Name;
  FARPROC Proc;
};

// The exports of the library of that major version (1 or 2), as registered by default.
std::vector<Export> DefaultExports(int MajorVersion);
// Makes (or replaces) a module that LoadLibraryA finds by name, without regard to case.
// Handles loaded before keep the exports they were loaded with.
void RegisterModule(const std::string& FileName, std::vector<Export> Exports);
bool UnregisterModule(const std::string& FileName);
// Back to the two default modules.
void RestoreDefaultModules();

// 0 (and ERROR_MOD_NOT_FOUND) when no module has the name. Each load gives a new handle.
HMODULE LoadLibraryA(const char* FileName);
bool FreeLibrary(HMODULE Module);
// Null with ERROR_INVALID_HANDLE or ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE Module, const char* ProcName);

// The calling thread's last error, shared with WSAGetLastError as on Windows.
DWORD GetLastError();
void SetLastError(DWORD Code);
// The system's text for a system or Winsock error code.
std::string FormatSystemMessage(DWORD Code);

// errno, and getaddrinfo's results, as Winsock codes.
int ErrnoToWsa(int Errno);
int AddrInfoToWsa(int AddrInfoError, int Errno);

}  // namespace platform::winsock
