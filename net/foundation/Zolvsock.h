#pragma once
// Unit Zolvsock: access to the Windows Sockets library bound at run time, the texts of its
// error codes and the exception every failed socket call raises; the debug and event logs
// of the socket components.
//
// The unit's initialisation (a counter: first in makes, last out frees) makes the one
// process-wide TZolvWinSockAccess, which loads "ws2_32.dll", or "wsock32.dll" when that is
// missing, and starts it. It also gives SafeYield the message loop's "process one message".
//
// This header carries the Winsock names, so it cannot share a translation unit with the
// system's socket headers.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Rtl.h"
#include "net/foundation/Zolvconst.h"
#include "net/foundation/Zolvutils.h"
#include "platform/winsock/Winsock.h"

namespace zolv {

namespace ws = platform::winsock;

// ---- Errors ----------------------------------------------------------------------------

// The text of a Windows Sockets error code; for a code it does not know, the system's own
// message without trailing blanks, control characters and full stops.
std::string WinSockErrorMessage(int Code);

class EZolvWinSockError : public EZolvBaseException {
 public:
  // The message is SWinSockErr filled with the code, its text and the call's name.
  EZolvWinSockError(int Code, std::string_view Api);
  // A message of its own (a table text) with the code.
  struct TextTag {};
  EZolvWinSockError(int Code, std::string Text, TextTag)
      : EZolvBaseException(std::move(Text)), ErrorCode(Code) {}
  std::int32_t ErrorCode;
};

// Call names for the error messages of asynchronous look-ups (0-3) and of socket events
// (an FD_* bit); empty for anything else.
std::string ZolvAsyncLookupName(int Index);
std::string ZolvSocketEventName(int Event);

// ---- Winsock access --------------------------------------------------------------------

enum TZolvModuleVersion { wvNone, wvWinSock1, wvWinSock2 };

// Every export the access hands out, in table order: the first 46 are in both libraries,
// the rest only in Windows Sockets 2.
enum class TZolvWsFunc : std::uint8_t {
  Accept,
  Bind,
  CloseSocket,
  Connect,
  GetHostByAddr,
  GetHostByName,
  GetHostName,
  GetPeerName,
  GetProtoByName,
  GetProtoByNumber,
  GetServByName,
  GetServByPort,
  GetSockName,
  GetSockOpt,
  htonl,
  htons,
  INet_Addr,
  INet_Ntoa,
  IOCtlSocket,
  Listen,
  ntohl,
  ntohs,
  Recv,
  RecvFrom,
  Select,
  Send,
  SendTo,
  SetSockOpt,
  Shutdown,
  Socket,
  WsaAsyncGetHostByAddr,
  WsaAsyncGetHostByName,
  WsaAsyncGetProtoByName,
  WsaAsyncGetProtoByNumber,
  WsaAsyncGetServByName,
  WsaAsyncGetServByPort,
  WsaAsyncSelect,
  WsaCancelAsyncRequest,
  WsaCancelBlockingCall,
  WsaCleanup,
  WsaGetLastError,
  WsaIsBlocking,
  WsaSetBlockingHook,
  WsaSetLastError,
  WsaStartup,
  WsaUnhookBlockingHook,
  WsaAccept,
  WsaCloseEvent,
  WsaConnect,
  WsaCreateEvent,
  WsaDuplicateSocket,
  WsaEnumNetworkEvents,
  WsaEnumProtocols,
  WsaEventSelect,
  WsaGetOverlappedResult,
  WsaGetQosByName,
  WsaHtonl,
  WsaHtons,
  WsaIoctl,
  WsaJoinLeaf,
  WsaNtohl,
  WsaNtohs,
  WsaRecv,
  WsaRecvDisconnect,
  WsaRecvFrom,
  WsaResetEvent,
  WsaSend,
  WsaSendDisconnect,
  WsaSendTo,
  WsaSetEvent,
  WsaSocket,
  WsaWaitForMultipleEvents,
  WsaAddressToString,
  WsaStringToAddress,
  WsaLookupServiceBegin,
  WsaLookupServiceNext,
  WsaLookupServiceEnd,
  WsaInstallServiceClass,
  WsaRemoveServiceClass,
  WsaGetServiceClassInfo,
  WsaEnumNameSpaceProviders,
  WsaGetServiceClassNameByClassId,
  WsaSetService,
  WsaProviderConfigChange,
};
inline constexpr std::size_t ZolvWsFuncCount = 84;
inline constexpr std::size_t ZolvWsFirstWinSock2 = 46;

// The export name of a function ("accept", "WSAAccept").
const char* ZolvWsExportName(TZolvWsFunc Func);

// One row of the library table.
struct TZolvWinSockLibrary {
  TZolvModuleVersion Version;
  ws::WORD Requested;
  const char* FileName;
};
extern const std::array<TZolvWinSockLibrary, 2> ZolvWinSockLibraries;

class TZolvWinSockAccess : public TZolvBaseAccess {
 public:
  // Loads the first library found (Windows Sockets 2 first) and starts it; raises
  // EZolvWinSockError ("WSAStartup") when starting fails. No library: nothing raised.
  TZolvWinSockAccess();
  ~TZolvWinSockAccess() override;

  TZolvModuleVersion GetModuleVersion() const { return FModuleVersion; }
  ws::HMODULE GetModule() const { return FModule; }
  const ws::WSADATA& GetWsaData() const { return FWsaData; }
  // How many times an export was looked up in the module (each succeeds at most once).
  std::uint32_t GetLookupCount() const;

  // The address of the export, looked up once and cached. Raises EZolvAccessException with
  // SNoWinSock2Err for a Windows Sockets 2 function on a 1.1 library, and with
  // SAccessProcErr when the library lacks the export (or none is loaded).
  ws::FARPROC GetProc(TZolvWsFunc Func);

#define ZOLV_WS_GETTER(Getter, Func, Fn) \
  decltype(&ws::Fn) Getter() { return reinterpret_cast<decltype(&ws::Fn)>(GetProc(TZolvWsFunc::Func)); }
  ZOLV_WS_GETTER(GetAccept, Accept, accept)
  ZOLV_WS_GETTER(GetBind, Bind, bind)
  ZOLV_WS_GETTER(GetCloseSocket, CloseSocket, closesocket)
  ZOLV_WS_GETTER(GetConnect, Connect, connect)
  ZOLV_WS_GETTER(GetGetHostByAddr, GetHostByAddr, gethostbyaddr)
  ZOLV_WS_GETTER(GetGetHostByName, GetHostByName, gethostbyname)
  ZOLV_WS_GETTER(GetGetHostName, GetHostName, gethostname)
  ZOLV_WS_GETTER(GetGetPeerName, GetPeerName, getpeername)
  ZOLV_WS_GETTER(GetGetServByName, GetServByName, getservbyname)
  ZOLV_WS_GETTER(GetGetServByPort, GetServByPort, getservbyport)
  ZOLV_WS_GETTER(GetGetSockName, GetSockName, getsockname)
  ZOLV_WS_GETTER(GetGetSockOpt, GetSockOpt, getsockopt)
  ZOLV_WS_GETTER(Gethtonl, htonl, htonl)
  ZOLV_WS_GETTER(Gethtons, htons, htons)
  ZOLV_WS_GETTER(GetINet_Addr, INet_Addr, inet_addr)
  ZOLV_WS_GETTER(GetINet_Ntoa, INet_Ntoa, inet_ntoa)
  ZOLV_WS_GETTER(GetIOCtlSocket, IOCtlSocket, ioctlsocket)
  ZOLV_WS_GETTER(GetListen, Listen, listen)
  ZOLV_WS_GETTER(Getntohl, ntohl, ntohl)
  ZOLV_WS_GETTER(Getntohs, ntohs, ntohs)
  ZOLV_WS_GETTER(GetRecv, Recv, recv)
  ZOLV_WS_GETTER(GetSend, Send, send)
  ZOLV_WS_GETTER(GetSetSockOpt, SetSockOpt, setsockopt)
  ZOLV_WS_GETTER(GetShutdown, Shutdown, shutdown)
  ZOLV_WS_GETTER(GetSocket, Socket, socket)
  ZOLV_WS_GETTER(GetWsaAsyncGetHostByAddr, WsaAsyncGetHostByAddr, WSAAsyncGetHostByAddr)
  ZOLV_WS_GETTER(GetWsaAsyncGetHostByName, WsaAsyncGetHostByName, WSAAsyncGetHostByName)
  ZOLV_WS_GETTER(GetWsaAsyncSelect, WsaAsyncSelect, WSAAsyncSelect)
  ZOLV_WS_GETTER(GetWsaCancelAsyncRequest, WsaCancelAsyncRequest, WSACancelAsyncRequest)
  ZOLV_WS_GETTER(GetWsaCleanup, WsaCleanup, WSACleanup)
  ZOLV_WS_GETTER(GetWsaGetLastError, WsaGetLastError, WSAGetLastError)
  ZOLV_WS_GETTER(GetWsaIsBlocking, WsaIsBlocking, WSAIsBlocking)
  ZOLV_WS_GETTER(GetWsaSetLastError, WsaSetLastError, WSASetLastError)
  ZOLV_WS_GETTER(GetWsaStartup, WsaStartup, WSAStartup)
  ZOLV_WS_GETTER(GetWsaHtonl, WsaHtonl, WSAHtonl)
  ZOLV_WS_GETTER(GetWsaHtons, WsaHtons, WSAHtons)
  ZOLV_WS_GETTER(GetWsaNtohl, WsaNtohl, WSANtohl)
  ZOLV_WS_GETTER(GetWsaNtohs, WsaNtohs, WSANtohs)
#undef ZOLV_WS_GETTER

 private:
  ws::HMODULE FModule = 0;
  ws::WSADATA FWsaData{};
  TZolvModuleVersion FModuleVersion = wvNone;
  std::array<ws::FARPROC, ZolvWsFuncCount> FProcs{};
  std::uint32_t FLookups = 0;
};

// The unit's initialisation and finalisation; the first makes the global access, the last
// frees it. The unit runs them itself at program start and end.
void ZolvsockInitialization();
void ZolvsockFinalization();
// The global access; null outside the unit's life.
TZolvWinSockAccess* ZolvWinSockAccess();

// ---- Logs ------------------------------------------------------------------------------

enum TZolvWriteMode { wmOverwrite, wmAppend };

// The text a component class gives a debug entry it wrote. Data holds the entry's bytes
// (empty when the tag's bit 31 is clear).
using TZolvLogFormatter = std::string (*)(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t P1,
                                          std::uint32_t P2, std::string_view Data);
// The class word stored in entries of that formatter (never 0; the same for the same one).
std::uint32_t ZolvRegisterLogClass(TZolvLogFormatter Formatter);

inline constexpr std::uint32_t ZolvLogEnabledTag = 1;
inline constexpr std::uint32_t ZolvLogDisabledTag = 2;
inline constexpr std::uint32_t ZolvLogTelnetTag = 3;
inline constexpr std::uint32_t ZolvLogTextTag = 0x80000000u;
inline constexpr std::uint32_t ZolvLogDataBit = 0x80000000u;
inline constexpr std::uint32_t ZolvNoSocket = 0xFFFFFFFFu;

class TZolvBaseLog : public TPersistent {
 public:
  explicit TZolvBaseLog(TZolvBaseComponent* Owner) : FOwner(Owner) {}
  bool GetEnabled() const;
  virtual void SetEnabled(bool Value);
  std::string GetFileName() const;
  virtual void SetFileName(std::string Value);
  // A look without the lock (the answer may be stale by the time it is used).
  bool EnabledNow() const { return FEnabled.load(std::memory_order_relaxed); }
  void LockLog() const { FLogLock.lock(); }
  void UnlockLog() const { FLogLock.unlock(); }
  TZolvBaseComponent* GetOwner() const { return FOwner; }

 protected:
  // Read without the lock by EnabledNow, so traffic that is not logged costs no lock.
  std::atomic<bool> FEnabled{false};
  std::string FFileName;
  mutable std::recursive_mutex FLogLock;
  TZolvBaseComponent* FOwner;
};

// One entry as stored: six 32-bit words, little-endian, then the data bytes.
struct TZolvDebugRec {
  std::uint32_t Class, Tick, Socket, Tag, P1, P2;
};

class TZolvDebugLog : public TZolvBaseLog {
 public:
  explicit TZolvDebugLog(TZolvBaseComponent* Owner);

  void SetEnabled(bool Value) override;
  // Appends an entry; with bit 31 of Tag set, P2 bytes at Data go with it. Nothing when
  // disabled; an entry that cannot fit the ring at all is dropped.
  void AddDebugEntry(std::uint32_t Class, std::uint32_t Socket, std::uint32_t Tag, std::uint32_t P1,
                     std::uint32_t P2, const void* Data = nullptr);
  void WriteDebugString(std::string_view Text);
  // Writes the entries to FileName (a header first into an empty file) and empties the ring.
  void DumpLog();
  void ClearBuffer();
  // Takes the oldest entry; Data views its bytes until the next change of the log.
  bool PopDebugEntry(TZolvDebugRec& Rec, std::string_view& Data);

  bool BufferEmpty() const;
  std::uint32_t BufferFree() const;
  std::uint32_t GetBufferSize() const;
  void SetBufferSize(std::uint32_t Value);
  TZolvWriteMode GetWriteMode() const;
  void SetWriteMode(TZolvWriteMode Value);

  // The texts of the dump, exposed for their own sake.
  std::string TimeStamp(std::uint32_t Tick) const;
  static std::string TelnetString(std::uint32_t Socket, std::uint32_t P1, std::uint32_t P2);
  static std::string FileHeader();

 private:
  void Put(const std::uint8_t* Bytes, std::uint32_t Count);
  void Take(std::uint8_t* Bytes, std::uint32_t Count);
  std::string EntryText(const TZolvDebugRec& Rec, std::string_view Data) const;

  std::uint32_t FBufferSize = 65536;
  TZolvWriteMode FWriteMode = wmOverwrite;
  std::vector<std::uint8_t> FRing;
  std::uint32_t FReadPos = 0;
  std::uint32_t FWritePos = 0;
  std::vector<std::uint8_t> FScratch;
  std::uint32_t FStartTick;
};

class TZolvEventLog : public TZolvBaseLog {
 public:
  using TZolvBaseLog::TZolvBaseLog;
  std::string GetDateTimeFormat() const;
  void SetDateTimeFormat(std::string Value);
  // Appends "<date and time> <Text>" CR LF to the file, when enabled.
  void WriteEventString(std::string_view Text);

 protected:
  virtual TDateTime CurrentTime() const;

 private:
  std::string FDateTimeFormat;
};

// The framework's date formatting for the pictures the logs use: yyyy yy, m mm (minutes
// right after an hour), d dd, h hh, n nn, s ss, z zzz, text in quotes; other characters
// stand as written.
std::string ZolvFormatDateTime(std::string_view Picture, TDateTime Value);

}  // namespace zolv

// The socket layer: socket objects, socket control, clients and server.
#include "net/foundation/ZolvsockLayer.h"
