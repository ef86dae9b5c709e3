/*
 * These tests cover the WinSock access layer against modules registered through
 * ws::RegisterModule. They check which library version is chosen, the texts raised for missing
 * libraries, versions and exports, that a successful lookup is kept, and how a refused startup is
 * raised. They also check the error and name tables, the unit's global access object, and
 * SafeYield's one-message dispatch. The fixture calls RestoreDefaultModules after each test, so
 * modules one test unregisters or replaces never reach the next.
 */
#include "net/foundation/Zolvsock.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/winmsg/Komunikaty.h"

namespace {

using namespace zolv;
namespace m = platform::winmsg;

// Only zolv Exception is caught; any other exception passes through. A call that raises nothing
// returns "(nothing raised)", so a missing throw shows up as a wrong string.
std::string MessageOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return E.Message();
  }
  return "(nothing raised)";
}

// Each test may alter the registered modules; the defaults come back afterwards.
class WinSockAccessTest : public ::testing::Test {
 protected:
  void TearDown() override { ws::RestoreDefaultModules(); }
};

TEST_F(WinSockAccessTest, LoadsTheNewestLibraryFound) {
  struct Case {
    bool Ws2, Ws1;
    TZolvModuleVersion Version;
    ws::WORD Negotiated;
  };
  // With both modules present, WinSock 2 is chosen with version 0x0202. With only wsock32, WinSock
  // 1 is chosen with 0x0101. With neither, the result is wvNone, version 0 and no module handle.
  for (const Case& C : {Case{true, true, wvWinSock2, 0x0202}, Case{false, true, wvWinSock1, 0x0101},
                        Case{false, false, wvNone, 0}}) {
    // Each case starts again from the defaults, because the previous case unregistered modules.
    ws::RestoreDefaultModules();
    if (!C.Ws2) ws::UnregisterModule("ws2_32.dll");
    if (!C.Ws1) ws::UnregisterModule("wsock32.dll");
    TZolvWinSockAccess Access;
    EXPECT_EQ(Access.GetModuleVersion(), C.Version);
    EXPECT_EQ(Access.GetWsaData().wVersion, C.Negotiated);
    EXPECT_EQ(Access.GetModule() != 0, C.Version != wvNone);
  }
}

TEST_F(WinSockAccessTest, RefusalsCarryTheirTexts) {
  ws::UnregisterModule("ws2_32.dll");
  TZolvWinSockAccess Ws1;
  EXPECT_EQ(MessageOf([&] { Ws1.GetProc(TZolvWsFunc::WsaAccept); }),
            "WSAAccept requires WinSock 2, and this system only has WinSock 1");
  EXPECT_EQ(MessageOf([&] { Ws1.GetWsaHtons(); }),
            "WSAHtons requires WinSock 2, and this system only has WinSock 1");
  // On WinSock 1 only the WinSock 2 functions are refused. Ordinary ones such as recv still
  // resolve.
  EXPECT_NE(Ws1.GetRecv(), nullptr);

  ws::RestoreDefaultModules();
  std::vector<ws::Export> Lacking = ws::DefaultExports(2);
  // ws2_32 is registered without "connect", so the module loads and only that one lookup fails.
  std::erase_if(Lacking, [](const ws::Export& E) { return E.Name == "connect"; });
  ws::RegisterModule("ws2_32.dll", Lacking);
  TZolvWinSockAccess Ws2;
  const std::string Missing =
      "Win32 error loading 'connect' pointer: The specified procedure could not be found";
  EXPECT_EQ(MessageOf([&] { Ws2.GetConnect(); }), Missing);
  // A failed lookup is not kept; the second call looks up again and fails with the same text.
  EXPECT_EQ(MessageOf([&] { Ws2.GetConnect(); }), Missing);  // looked up again, fails again
  EXPECT_EQ(MessageOf([&] { Ws2.GetProc(TZolvWsFunc::Select); }),
            "Win32 error loading 'select' pointer: The specified procedure could not be found");

  ws::UnregisterModule("ws2_32.dll");
  ws::UnregisterModule("wsock32.dll");
  TZolvWinSockAccess None;
  // With no module at all, even accept fails with the pointer-loading text, while WsaAccept still
  // gives the version text.
  EXPECT_NE(MessageOf([&] { None.GetAccept(); }).find("Win32 error loading 'accept' pointer: "),
            std::string::npos);
  EXPECT_NE(MessageOf([&] { None.GetProc(TZolvWsFunc::WsaAccept); }).find("requires WinSock 2"),
            std::string::npos);
  try {
    None.GetSocket();
    // Reached only if GetSocket did not throw EZolvAccessException.
    ADD_FAILURE();
  } catch (const EZolvAccessException&) {
  }
}

TEST_F(WinSockAccessTest, AnExportIsLookedUpOnce) {
  TZolvWinSockAccess Access;
  // The count is measured from its value after construction, so only the lookups made by GetSend
  // are counted.
  const std::uint32_t Before = Access.GetLookupCount();
  const auto First = Access.GetSend();
  EXPECT_EQ(Access.GetLookupCount(), Before + 1);
  EXPECT_EQ(Access.GetSend(), First);
  EXPECT_EQ(Access.GetLookupCount(), Before + 1);
  EXPECT_EQ(First, &ws::send);
}

// This startup refuses every version request.
int RefusingStartup(ws::WORD, ws::WSADATA*) { return ws::WSAVERNOTSUPPORTED; }

TEST_F(WinSockAccessTest, AFailedStartupRaises) {
  std::vector<ws::Export> Exports = ws::DefaultExports(2);
  // Only WSAStartup is replaced; the other default exports stay.
  for (ws::Export& E : Exports)
    if (E.Name == "WSAStartup") E.Proc = reinterpret_cast<ws::FARPROC>(&RefusingStartup);
  ws::RegisterModule("ws2_32.dll", Exports);
  try {
    TZolvWinSockAccess Access;
    ADD_FAILURE();
  } catch (const EZolvWinSockError& E) {
    EXPECT_EQ(E.ErrorCode, 10092);
    EXPECT_EQ(E.Message(), "WinSock Error (10092): WinSock DLL version not supported, on API 'WSAStartup'");
  }
}

TEST(ZolvsockTexts, ErrorMessages) {
  struct Case {
    int Code;
    const char* Text;
  };
  // 10110 and 10102 share one text, and a code with no text of its own is shown as "Unknown error"
  // and its number.
  for (const Case& C :
       {Case{10061, "Connection refused"}, Case{10110, "No more data available"},
        Case{10102, "No more data available"}, Case{10035, "Resource temporarily unavailable"},
        Case{10039, "Destination address required"}, Case{10056, "Socket is already connected"},
        Case{11001, "Host not found"}, Case{11015, "General error"},
        Case{0, "The operation completed successfully"},
        Case{127, "The specified procedure could not be found"}, Case{4242, "Unknown error 4242"}})
    EXPECT_EQ(WinSockErrorMessage(C.Code), C.Text) << C.Code;

  const EZolvWinSockError E(10060, "Connect");
  EXPECT_EQ(E.ErrorCode, 10060);
  // The message joins the code, its text and the API name.
  EXPECT_EQ(E.Message(), "WinSock Error (10060): Connection timed out, on API 'Connect'");
}

TEST(ZolvsockTexts, NameTables) {
  EXPECT_EQ(ZolvAsyncLookupName(0), "WsaAsyncGetHostByName");
  EXPECT_EQ(ZolvAsyncLookupName(3), "WsaAsyncGetServByPort");
  // Indexes outside 0..3 give an empty name, negatives included.
  EXPECT_EQ(ZolvAsyncLookupName(4), "");
  EXPECT_EQ(ZolvAsyncLookupName(-1), "");
  EXPECT_EQ(ZolvSocketEventName(ws::FD_CONNECT), "Fd_Connect");
  EXPECT_EQ(ZolvSocketEventName(ws::FD_CLOSE), "Fd_Close");
  // 3 is not the value of any named event, so it gives an empty name.
  EXPECT_EQ(ZolvSocketEventName(3), "");
  EXPECT_STREQ(ZolvWsExportName(TZolvWsFunc::WsaDuplicateSocket), "WSADuplicateSocketA");
  EXPECT_STREQ(ZolvWsExportName(TZolvWsFunc::WsaUnhookBlockingHook), "WSAUnhookBlockingHook");
}

TEST(ZolvsockUnit, InitialisationCountsAndYieldRunsOneMessage) {
  TZolvWinSockAccess* Global = ZolvWinSockAccess();
  ASSERT_NE(Global, nullptr);
  EXPECT_EQ(Global->GetModuleVersion(), wvWinSock2);
  ZolvsockInitialization();
  ZolvsockFinalization();
  EXPECT_EQ(ZolvWinSockAccess(), Global);  // the unit's own hold keeps it

  int Ran = 0;
  const m::HWND Wnd = m::CreateWindow([&](m::HWND, m::UINT, m::WPARAM, m::LPARAM) {
    ++Ran;
    return m::LRESULT(0);
  });
  m::PostMessage(Wnd, m::WM_USER, 0, 0);
  m::PostMessage(Wnd, m::WM_USER, 0, 0);
  // Two messages are posted, but SafeYield dispatches only one. It returns the message id with the
  // low 16 bits of the window handle in the high half.
  EXPECT_EQ(SafeYield(), m::WM_USER | ((Wnd & 0xFFFF) << 16));
  EXPECT_EQ(Ran, 1);
  SafeYield();
  // The second call dispatches the other message, and the third finds the queue empty and returns
  // 0.
  EXPECT_EQ(SafeYield(), 0u);
  m::DestroyWindow(Wnd);
}

}  // namespace
