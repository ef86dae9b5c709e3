// The terminal control on a real socket control connection over 127.0.0.1: status, host
// data, capture, keys sent as VT100 bytes, the resize notice and the disconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/foundation/SockTestPeer.h"
#include "net/terminal/TermTestSurface.h"
#include "support/FolderRoboczy.h"

using namespace zolv;
namespace wm = platform::winmsg;

namespace {

// Runs the message loop until Done holds: each round waits up to 10 ms, dispatches and repaints
// the surface. After 5 seconds it gives up with false, so each ASSERT fails instead of hanging.
bool Pump(zolv::test::MemorySurface& S, TZolvCustomTerminal& T, const std::function<bool()>& Done) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    wm::WaitReady(10);
    wm::ProcessReady();
    S.Update(T);
  }
  return true;
}

// Records the resize notices the terminal posts to the control's window.
class ResizeRecordingClient : public TZolvClient {
 public:
  using TZolvClient::TZolvClient;
  wm::LRESULT WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) override {
    // The socket arrives in WParam; the message still goes on to the base handler.
    if (Msg == CM_ZOLV_TERMRESIZE) Resized.push_back(ws::SOCKET(WParam));
    return TZolvClient::WndProc(Msg, WParam, LParam);
  }
  std::vector<ws::SOCKET> Resized;
};

TEST(NetTermSocket, HostDataKeysCaptureAndResizeOverARealConnection) {
  const ::test::FolderTymczasowy Folder;
  const std::filesystem::path& Dir = Folder.sciezka();
  {
    zolv::test::ScriptedPeer Peer;
    zolv::test::MemorySurface Surface(100, 30);
    ResizeRecordingClient Client;
    TZolvVT100Emulator V;
    TZolvTerminal T;
    T.SetSurface(&Surface);
    T.SetUseLazyDisplay(false);
    T.SetEmulator(&V);
    T.SetSockControl(&Client);
    // The size is given as 80 columns of 8 pixels by 24 rows of 16 pixels.
    T.WMSize(80 * 8, 24 * 16);
    T.CreateWnd();
    T.SetCaptureFile((Dir / "ZOLVTERM.CAP").string());
    T.SetCapture(cmOn);

    const ws::SOCKET S = Client.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
    // The terminal takes the connection as its socket once the connect completes, and as the only
    // terminal it becomes the master.
    ASSERT_TRUE(Pump(Surface, T, [&] { return T.GetSocket() == S; }));
    EXPECT_TRUE(T.GetIsMasterTerminal());
    EXPECT_EQ(Client.GetMasterTerminal(S), static_cast<TZolvTelnetTerminal*>(&T));

    Peer.Send("\x1b[2J\x1b[Hhello\r\n\x1b[7mworld");
    // tmGetLine counts rows from 1 and RowText from 0, so both name the second row.
    ASSERT_TRUE(Pump(Surface, T, [&] { return T.tmGetLine(2).substr(0, 5) == "world"; }));
    EXPECT_EQ(Surface.RowText(0).substr(0, 5), "hello");
    EXPECT_EQ(Surface.RowText(1).substr(0, 5), "world");
    // The reversed cell's background is light grey, the colour of default text.
    EXPECT_EQ(Surface.At(0, 1).Back, 0xC0C0C0u);

    // The up arrow is handled by the emulator and goes out as ESC [ A, before the typed 'x'.
    EXPECT_TRUE(T.CNKeyDown(VK_UP, ZolvKeyExtended));  // consumed by the emulator
    char Key = 'x';
    T.KeyPress(Key);
    ASSERT_TRUE(Pump(Surface, T, [&] { return Peer.Received() == "\x1b[Ax"; }));
    // The host asks for the terminal's identity; only the master answers.
    Peer.Send("\x1b[c");
    // The 4 bytes of "\x1b[Ax" are already there, so the identity reply starts at offset 4.
    ASSERT_TRUE(Pump(Surface, T, [&] { return Peer.Received().size() > 4; }));
    EXPECT_EQ(Peer.Received().substr(4, 3), "\x1b[?");

    T.SetColumns(132);
    ASSERT_TRUE(Pump(Surface, T, [&] { return !Client.Resized.empty(); }));
    EXPECT_EQ(Client.Resized, std::vector<ws::SOCKET>{S});
    // The telnet size is the width and then the height, two bytes each with the high byte first:
    // 0x0084 is 132 columns, and 0x0018 is 24 rows.
    EXPECT_EQ(T.tmGetTelnetTermSize(), std::string("\x00\x84\x00\x18", 4));

    Peer.CloseClient();
    ASSERT_TRUE(Pump(Surface, T, [&] { return T.GetSocket() == ws::INVALID_SOCKET; }));
    T.SetCapture(cmOff);
    std::ifstream In(Dir / "ZOLVTERM.CAP", std::ios::binary);
    std::stringstream Got;
    Got << In.rdbuf();
    // The capture holds exactly the bytes from the host, "\x1b[c" included, and none of the keys
    // sent.
    EXPECT_EQ(Got.str(), "\x1b[2J\x1b[Hhello\r\n\x1b[7mworld\x1b[c");
    T.DestroyWnd();
  }
}

}  // namespace
