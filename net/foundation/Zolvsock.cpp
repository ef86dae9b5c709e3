// Zolvsock: Winsock access, error texts and the unit's initialisation.
#include "net/foundation/Zolvsock.h"

#include <cctype>

#include "platform/winmsg/Komunikaty.h"

namespace zolv {

// ---- Errors ----------------------------------------------------------------------------

std::string WinSockErrorMessage(int Code) {
  // Rec stays null for any code without a case, which sends that code to the system's message
  // below; table texts come through LoadResString, so translations apply.
  const TZolvResString* Rec = nullptr;
  switch (Code) {
    case 10004: Rec = &SwsaEIntr; break;
    case 10009: Rec = &SwsaEBadF; break;
    case 10013: Rec = &SwsaEAcces; break;
    case 10014: Rec = &SwsaEFault; break;
    case 10022: Rec = &SwsaEInval; break;
    case 10024: Rec = &SwsaEMFile; break;
    case 10035: Rec = &SwsaEWouldBlock; break;
    case 10036: Rec = &SwsaEInProgress; break;
    case 10037: Rec = &SwsaEAlready; break;
    case 10038: Rec = &SwsaENotSock; break;
    case 10039: Rec = &SwsaEDestAddrReq; break;
    case 10040: Rec = &SwsaEMsgSize; break;
    case 10041: Rec = &SwsaEPrototype; break;
    case 10042: Rec = &SwsaENoProtoOpt; break;
    case 10043: Rec = &SwsaEProtoNoSupport; break;
    case 10044: Rec = &SwsaESocktNoSupport; break;
    case 10045: Rec = &SwsaEOpNotSupp; break;
    case 10046: Rec = &SwsaEPfNoSupport; break;
    case 10047: Rec = &SwsaEAfNoSupport; break;
    case 10048: Rec = &SwsaEAddrInUse; break;
    case 10049: Rec = &SwsaEAddrNotAvail; break;
    case 10050: Rec = &SwsaENetDown; break;
    case 10051: Rec = &SwsaENetUnreach; break;
    case 10052: Rec = &SwsaENetReset; break;
    case 10053: Rec = &SwsaEConnAborted; break;
    case 10054: Rec = &SwsaEConnReset; break;
    case 10055: Rec = &SwsaENoBufs; break;
    case 10056: Rec = &SwsaEIsConn; break;
    case 10057: Rec = &SwsaENotConn; break;
    case 10058: Rec = &SwsaEShutdown; break;
    case 10059: Rec = &SwsaETooManyRefs; break;
    case 10060: Rec = &SwsaETimedOut; break;
    case 10061: Rec = &SwsaEConnRefused; break;
    case 10062: Rec = &SwsaELoop; break;
    case 10063: Rec = &SwsaENameTooLong; break;
    case 10064: Rec = &SwsaEHostDown; break;
    case 10065: Rec = &SwsaEHostUnreach; break;
    case 10066: Rec = &SwsaENotEmpty; break;
    case 10067: Rec = &SwsaEProcLim; break;
    case 10068: Rec = &SwsaEUsers; break;
    case 10069: Rec = &SwsaEDQuot; break;
    case 10070: Rec = &SwsaEStale; break;
    case 10071: Rec = &SwsaERemote; break;
    case 10091: Rec = &SwsaSysNotReady; break;
    case 10092: Rec = &SwsaVerNotSupported; break;
    case 10093: Rec = &SwsaNotInitialised; break;
    case 10101: Rec = &SwsaEDiscon; break;
    case 10102: Rec = &SwsaENoMore; break;
    case 10103: Rec = &SwsaECancelled; break;
    case 10104: Rec = &SwsaEInvalidProcTable; break;
    case 10105: Rec = &SwsaEInvalidProvider; break;
    case 10106: Rec = &SwsaEProviderFailedInit; break;
    case 10107: Rec = &SwsaSysCallFailure; break;
    case 10108: Rec = &SwsaServiceNotFound; break;
    case 10109: Rec = &SwsaTypeNotFound; break;
    case 10110: Rec = &SwsaENoMore; break;
    case 10111: Rec = &SwsaLookupCancelled; break;
    case 10112: Rec = &SwsaERefused; break;
    case 11001: Rec = &SwsaHostNotFound; break;
    case 11002: Rec = &SwsaTryAgain; break;
    case 11003: Rec = &SwsaNoRecovery; break;
    case 11004: Rec = &SwsaNoData; break;
    case 11005: Rec = &SwsaQosReceivers; break;
    case 11006: Rec = &SwsaQosSenders; break;
    case 11007: Rec = &SwsaQosNoSenders; break;
    case 11008: Rec = &SwsaQosNoReceivers; break;
    case 11009: Rec = &SwsaQosRequestConfirmed; break;
    case 11010: Rec = &SwsaQosAdmissionFailure; break;
    case 11011: Rec = &SwsaQosPolicyFailure; break;
    case 11012: Rec = &SwsaQosBadStyle; break;
    case 11013: Rec = &SwsaQosBadObject; break;
    case 11014: Rec = &SwsaQosTrafficCtrlError; break;
    case 11015: Rec = &SwsaQosGenericError; break;
    default: break;
  }
  if (Rec) return LoadResString(*Rec);
  // Trailing bytes at or below a space (CR, LF, tabs, blanks) and full stops are trimmed, so
  // "Text.\r\n" comes back as "Text"; an empty result stays empty.
  std::string Text = ws::FormatSystemMessage(ws::DWORD(Code));
  while (!Text.empty() && (static_cast<unsigned char>(Text.back()) <= ' ' || Text.back() == '.'))
    Text.pop_back();
  return Text;
}

EZolvWinSockError::EZolvWinSockError(int Code, std::string_view Api)
    : EZolvBaseException(ZolvResFormat(SWinSockErr, {Code, WinSockErrorMessage(Code), Api})),
      ErrorCode(Code) {}

std::string ZolvAsyncLookupName(int Index) {
  static constexpr const char* Names[] = {"WsaAsyncGetHostByName", "WsaAsyncGetHostByAddr",
                                          "WsaAsyncGetServByName", "WsaAsyncGetServByPort"};
  // The bounds test also covers negative indices, so only 0 to 3 read the array; anything else
  // gives an empty string.
  return Index >= 0 && Index < 4 ? Names[Index] : "";
}

std::string ZolvSocketEventName(int Event) {
  // Only an exact single event value matches a case; a mask holding two events, such as FD_READ |
  // FD_WRITE, falls to the empty default.
  switch (Event) {
    case ws::FD_READ: return "Fd_Read";
    case ws::FD_WRITE: return "Fd_Write";
    case ws::FD_OOB: return "Fd_Oob";
    case ws::FD_ACCEPT: return "Fd_Accept";
    case ws::FD_CONNECT: return "Fd_Connect";
    case ws::FD_CLOSE: return "Fd_Close";
    default: return "";
  }
}

// ---- Winsock access --------------------------------------------------------------------

namespace {

// Indexed by the underlying value of TZolvWsFunc, so the order here must follow the enum's order
// exactly; the asserts below check only the count and where the Windows Sockets 2 part starts.
constexpr const char* kExportNames[ZolvWsFuncCount] = {
    "accept",
    "bind",
    "closesocket",
    "connect",
    "gethostbyaddr",
    "gethostbyname",
    "gethostname",
    "getpeername",
    "getprotobyname",
    "getprotobynumber",
    "getservbyname",
    "getservbyport",
    "getsockname",
    "getsockopt",
    "htonl",
    "htons",
    "inet_addr",
    "inet_ntoa",
    "ioctlsocket",
    "listen",
    "ntohl",
    "ntohs",
    "recv",
    "recvfrom",
    "select",
    "send",
    "sendto",
    "setsockopt",
    "shutdown",
    "socket",
    "WSAAsyncGetHostByAddr",
    "WSAAsyncGetHostByName",
    "WSAAsyncGetProtoByName",
    "WSAAsyncGetProtoByNumber",
    "WSAAsyncGetServByName",
    "WSAAsyncGetServByPort",
    "WSAAsyncSelect",
    "WSACancelAsyncRequest",
    "WSACancelBlockingCall",
    "WSACleanup",
    "WSAGetLastError",
    "WSAIsBlocking",
    "WSASetBlockingHook",
    "WSASetLastError",
    "WSAStartup",
    "WSAUnhookBlockingHook",
    "WSAAccept",
    "WSACloseEvent",
    "WSAConnect",
    "WSACreateEvent",
    "WSADuplicateSocketA",
    "WSAEnumNetworkEvents",
    "WSAEnumProtocolsA",
    "WSAEventSelect",
    "WSAGetOverlappedResult",
    "WSAGetQOSByName",
    "WSAHtonl",
    "WSAHtons",
    "WSAIoctl",
    "WSAJoinLeaf",
    "WSANtohl",
    "WSANtohs",
    "WSARecv",
    "WSARecvDisconnect",
    "WSARecvFrom",
    "WSAResetEvent",
    "WSASend",
    "WSASendDisconnect",
    "WSASendTo",
    "WSASetEvent",
    "WSASocketA",
    "WSAWaitForMultipleEvents",
    "WSAAddressToStringA",
    "WSAStringToAddressA",
    "WSALookupServiceBeginA",
    "WSALookupServiceNextA",
    "WSALookupServiceEnd",
    "WSAInstallServiceClassA",
    "WSARemoveServiceClass",
    "WSAGetServiceClassInfoA",
    "WSAEnumNameSpaceProvidersA",
    "WSAGetServiceClassNameByClassIdA",
    "WSASetServiceA",
    "WSAProviderConfigChange",
};
static_assert(std::size_t(TZolvWsFunc::WsaProviderConfigChange) + 1 == ZolvWsFuncCount);
static_assert(std::size_t(TZolvWsFunc::WsaAccept) == ZolvWsFirstWinSock2);

}  // namespace

const char* ZolvWsExportName(TZolvWsFunc Func) {
  const auto I = std::size_t(Func);
  return I < ZolvWsFuncCount ? kExportNames[I] : "";
}

// Rows go in ascending version; the constructor walks them backwards so ws2_32.dll is tried before
// wsock32.dll.
const std::array<TZolvWinSockLibrary, 2> ZolvWinSockLibraries{{
    {wvWinSock1, ws::MAKEWORD(1, 1), "wsock32.dll"},
    {wvWinSock2, ws::MAKEWORD(2, 2), "ws2_32.dll"},
}};

TZolvWinSockAccess::TZolvWinSockAccess() {
  for (auto Row = ZolvWinSockLibraries.rbegin(); Row != ZolvWinSockLibraries.rend(); ++Row) {
    FModule = ws::LoadLibraryA(Row->FileName);
    // A library that will not load is skipped; when neither loads, the loop ends with FModule 0
    // and FModuleVersion wvNone, and the object is still made.
    if (FModule == 0) continue;
    // FModule and the version are set before GetWsaStartup, because that call goes through
    // GetProc, which looks the export up in FModule; a failed start raises at once instead of
    // trying the older library.
    FModuleVersion = Row->Version;
    const int Result = GetWsaStartup()(Row->Requested, &FWsaData);
    if (Result != 0) {
      // The destructor does not run for a half-made object: give the module back here.
      ws::FreeLibrary(std::exchange(FModule, 0));
      FModuleVersion = wvNone;
      throw EZolvWinSockError(Result, "WSAStartup");
    }
    return;
  }
}

// FModule is 0 when no library loaded or startup failed, so there is nothing to clean up or free.
TZolvWinSockAccess::~TZolvWinSockAccess() {
  if (FModule == 0) return;
  // GetWsaCleanup resolves through GetProc, which raises EZolvAccessException for a missing
  // export; catching it keeps the destructor from throwing.
  try {
    GetWsaCleanup()();
  } catch (const EZolvAccessException&) {
    // A library without WSACleanup still has to be freed.
  }
  ws::FreeLibrary(std::exchange(FModule, 0));
}

std::uint32_t TZolvWinSockAccess::GetLookupCount() const {
  // GetProc changes the counter under this same lock, so it is read under it too.
  std::lock_guard G(*this);
  return FLookups;
}

ws::FARPROC TZolvWinSockAccess::GetProc(TZolvWsFunc Func) {
  std::lock_guard G(*this);
  const auto I = std::size_t(Func);
  const char* Name = ZolvWsExportName(Func);
  // The version test runs before the cache; wvNone and wvWinSock1 both order below wvWinSock2, so
  // WsaAccept (index 46) is refused with SNoWinSock2Err whenever no 2.2 library is loaded.
  if (I >= ZolvWsFirstWinSock2 && FModuleVersion < wvWinSock2)
    throw EZolvAccessException(ZolvResFormat(SNoWinSock2Err, {Name}));
  // A null slot is looked up and counted; a failed look-up leaves it null, so the next call for
  // that export tries and counts again, while a found address is reused.
  if (!FProcs[I]) {
    ++FLookups;
    FProcs[I] = ws::GetProcAddress(FModule, Name);
  }
  if (!FProcs[I]) {
    // GetLastError gives the Windows code of the failed GetProcAddress; WinSockErrorMessage takes
    // its system-message path for codes outside its Winsock table.
    throw EZolvAccessException(
        ZolvResFormat(SAccessProcErr, {Name, WinSockErrorMessage(int(ws::GetLastError()))}));
  }
  return FProcs[I];
}

// ---- Unit initialisation ---------------------------------------------------------------

namespace {

// One lock guards both the reference count and the pointer, for initialisation, finalisation and
// ZolvWinSockAccess alike.
std::mutex g_UnitLock;
int g_UnitCount = 0;
TZolvWinSockAccess* g_Access = nullptr;

// A static object of this translation unit: its constructor runs one initialisation during static
// start-up and its destructor the matching finalisation, so other callers' pairs nest inside it.
struct UnitLife {
  UnitLife() { ZolvsockInitialization(); }
  ~UnitLife() { ZolvsockFinalization(); }
} g_UnitLife;

}  // namespace

void ZolvsockInitialization() {
  std::lock_guard G(g_UnitLock);
  // The post-increment tests the old count: only the call that finds 0 builds the access, and
  // later calls only count up.
  if (g_UnitCount++ != 0) return;
  ZolvSetYieldHook(&platform::winmsg::ProcessOneMessage);
  try {
    g_Access = new TZolvWinSockAccess;
  } catch (...) {
    --g_UnitCount;
    throw;
  }
}

void ZolvsockFinalization() {
  std::lock_guard G(g_UnitLock);
  // A call that finds the count already at 0 does nothing instead of going negative; only the call
  // that brings it down to 0 frees the access.
  if (g_UnitCount == 0 || --g_UnitCount != 0) return;
  ZolvSafeFree(g_Access);
}

TZolvWinSockAccess* ZolvWinSockAccess() {
  // Read under the unit lock, the same lock that initialisation and finalisation hold when they
  // set and free the pointer.
  std::lock_guard G(g_UnitLock);
  return g_Access;
}

}  // namespace zolv
