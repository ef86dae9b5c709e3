// The module registry behind LoadLibraryA and GetProcAddress, the last-error slot and the
// system's message texts.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/winsock/Winsock.h"

namespace platform::winsock {

namespace {

thread_local DWORD t_LastError = 0;

std::string Folded(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
  return S;
}

template <class F>
Export Exp(const char* Name, F* Proc) {
  return Export{Name, reinterpret_cast<FARPROC>(Proc)};
}

std::vector<Export> ExportsOf(int Major) {
  std::vector<Export> E{
      Exp("accept", &accept),
      Exp("bind", &bind),
      Exp("closesocket", &closesocket),
      Exp("connect", &connect),
      Exp("gethostbyaddr", &gethostbyaddr),
      Exp("gethostbyname", &gethostbyname),
      Exp("gethostname", &gethostname),
      Exp("getpeername", &getpeername),
      Exp("getservbyname", &getservbyname),
      Exp("getservbyport", &getservbyport),
      Exp("getsockname", &getsockname),
      Exp("getsockopt", &getsockopt),
      Exp("htonl", &htonl),
      Exp("htons", &htons),
      Exp("inet_addr", &inet_addr),
      Exp("inet_ntoa", &inet_ntoa),
      Exp("ioctlsocket", &ioctlsocket),
      Exp("listen", &listen),
      Exp("ntohl", &ntohl),
      Exp("ntohs", &ntohs),
      Exp("recv", &recv),
      Exp("send", &send),
      Exp("setsockopt", &setsockopt),
      Exp("shutdown", &shutdown),
      Exp("socket", &socket),
      Exp("WSAAsyncGetHostByAddr", &WSAAsyncGetHostByAddr),
      Exp("WSAAsyncGetHostByName", &WSAAsyncGetHostByName),
      Exp("WSAAsyncGetServByName", &WSAAsyncGetServByName),
      Exp("WSAAsyncGetServByPort", &WSAAsyncGetServByPort),
      Exp("WSAAsyncSelect", &WSAAsyncSelect),
      Exp("WSACancelAsyncRequest", &WSACancelAsyncRequest),
      Exp("WSACleanup", &WSACleanup),
      Exp("WSAGetLastError", &WSAGetLastError),
      Exp("WSAIsBlocking", &WSAIsBlocking),
      Exp("WSASetLastError", &WSASetLastError),
      Exp("WSAStartup", &WSAStartup),
  };
  if (Major >= 2) {
    E.push_back(Exp("WSAHtonl", &WSAHtonl));
    E.push_back(Exp("WSAHtons", &WSAHtons));
    E.push_back(Exp("WSANtohl", &WSANtohl));
    E.push_back(Exp("WSANtohs", &WSANtohs));
  }
  return E;
}

struct Registry {
  std::mutex Lock;
  std::map<std::string, std::vector<Export>> Modules;  // by folded name
  std::map<HMODULE, std::vector<Export>> Loaded;
  HMODULE LastHandle = 0;

  void Defaults() {
    Modules.clear();
    Modules["ws2_32.dll"] = ExportsOf(2);
    Modules["wsock32.dll"] = ExportsOf(1);
  }
};

Registry& Reg() {
  static Registry* R = [] {
    auto* New = new Registry;  // lives to the end: modules may be used from destructors
    New->Defaults();
    return New;
  }();
  return *R;
}

}  // namespace

std::vector<Export> DefaultExports(int MajorVersion) { return ExportsOf(MajorVersion); }

void RegisterModule(const std::string& FileName, std::vector<Export> Exports) {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  R.Modules[Folded(FileName)] = std::move(Exports);
}

bool UnregisterModule(const std::string& FileName) {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  return R.Modules.erase(Folded(FileName)) > 0;
}

void RestoreDefaultModules() {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  R.Defaults();
}

HMODULE LoadLibraryA(const char* FileName) {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  auto It = FileName ? R.Modules.find(Folded(FileName)) : R.Modules.end();
  if (It == R.Modules.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const HMODULE H = ++R.LastHandle;
  R.Loaded[H] = It->second;
  return H;
}

bool FreeLibrary(HMODULE Module) {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  if (R.Loaded.erase(Module) > 0) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

FARPROC GetProcAddress(HMODULE Module, const char* ProcName) {
  Registry& R = Reg();
  std::lock_guard G(R.Lock);
  auto It = R.Loaded.find(Module);
  if (It == R.Loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const Export& E : It->second)
    if (ProcName && E.Name == ProcName && E.Proc) return E.Proc;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

DWORD GetLastError() { return t_LastError; }
void SetLastError(DWORD Code) { t_LastError = Code; }
int WSAGetLastError() { return int(t_LastError); }
void WSASetLastError(int Error) { t_LastError = DWORD(Error); }

std::string FormatSystemMessage(DWORD Code) {
  switch (Code) {
    case 0: return "The operation completed successfully.\r\n";
    case 2: return "The system cannot find the file specified.\r\n";
    case 5: return "Access is denied.\r\n";
    case 6: return "The handle is invalid.\r\n";
    case 8: return "Not enough storage is available to process this command.\r\n";
    case 87: return "The parameter is incorrect.\r\n";
    case 126: return "The specified module could not be found.\r\n";
    case 127: return "The specified procedure could not be found.\r\n";
    default: return "Unknown error " + std::to_string(Code) + ".\r\n";
  }
}

}  // namespace platform::winsock
