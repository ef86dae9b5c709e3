// Zolvsock: the SOCKS 4/5 client handshake and the Telnet option negotiation of a data
// socket.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

namespace {

// The standard Telnet command byte values (IAC escape, the four option verbs, subnegotiation begin
// and end) and the option codes this code reacts to.
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t TELOPT_BINARY = 0, TELOPT_STATUS = 5, TELOPT_TTYPE = 24, TELOPT_NAWS = 31;

// Builds a byte string from small literals. Values above 127 keep their byte value in the char.
std::string Bytes(std::initializer_list<std::uint8_t> L) { return std::string(L.begin(), L.end()); }

}  // namespace

// ---- SOCKS -----------------------------------------------------------------------------

void TZolvDataSocket::bsHandleSocksConnect() {
  std::lock_guard G(*this);
  // Each handshake starts with no buffered reply and no failure.
  FSocksReply.clear();
  FSocksFailed = false;
  std::string Req;
  switch (FSocks.GetSocksVersion()) {
    case svSocks4:
    case svSocks4a: {
      // SOCKS 4 connect: version 4, command 1, then port and address copied straight from the
      // sockaddr, which already holds them in network order.
      Req = Bytes({4, 1});
      Req.append(reinterpret_cast<const char*>(&FRemoteAddr.sin_port), 2);
      Req.append(reinterpret_cast<const char*>(&FRemoteAddr.sin_addr.s_addr), 4);
      const std::string User = FSocks.GetUserCode();
      // The user id ends at its first NUL on the wire anyway; cut it there.
      Req += User.substr(0, User.find('\0'));
      Req += '\0';
      break;
    }
    // SOCKS 5 greeting offering two methods: 0 (none) and 2 (user name and password).
    case svSocks5: Req = Bytes({5, 2, 0, 2}); break;
  }
  dsPutData(Req.data(), std::int32_t(Req.size()), nullptr, false, true, true);
}

void TZolvDataSocket::SendSocksConnectRequest() {
  // SOCKS 5 connect: version 5, command 1, reserved 0, address type 1 (IPv4). The address comes
  // before the port here, the reverse of SOCKS 4.
  std::string Req = Bytes({5, 1, 0, 1});
  Req.append(reinterpret_cast<const char*>(&FRemoteAddr.sin_addr.s_addr), 4);
  Req.append(reinterpret_cast<const char*>(&FRemoteAddr.sin_port), 2);
  dsPutData(Req.data(), std::int32_t(Req.size()), nullptr, false, true, true);
  // ssRequesting makes dsSocksRcv size the next reply from its address type.
  FSocksState = ssRequesting;
}

void TZolvDataSocket::SocksFail(int Code) {
  // Setting the flag makes dsSocksRcv drop everything the proxy sends after this. Callers return 0
  // through a comma expression.
  FSocksFailed = true;
  FSocksReply.clear();
  FOwner->DoError(FHandle, Code, ZolvResFormat(SSocksErr, {Code}));
}

// Returns how many bytes at the front of Data are destination data. Proxy replies are buffered in
// FSocksReply until a stage's reply is whole.
std::size_t TZolvDataSocket::dsSocksRcv(std::uint8_t* Data, std::size_t Count) {
  std::lock_guard G(*this);
  // After a refusal nothing from the proxy is the destination's data.
  if (FSocksFailed) return 0;
  // While in ssProxyConnect, every byte passes through untouched.
  if (FSocksState == ssProxyConnect) return Count;
  FSocksReply.append(reinterpret_cast<const char*>(Data), Count);
  const bool V5 = FSocks.GetSocksVersion() == svSocks5;
  for (;;) {
    const auto* R = reinterpret_cast<const std::uint8_t*>(FSocksReply.data());
    const std::size_t Have = FSocksReply.size();
    std::size_t Need;
    if (!V5) {
      Need = 8;
    } else if (FSocksState == ssNegotiating || FSocksState == ssAuthenticating) {
      Need = 2;
    } else {
      // A SOCKS 5 connect reply needs five bytes before its length is known. The length is 4
      // header bytes plus the address plus 2 port bytes: IPv4 gives 10, IPv6 22, and a domain 7 +
      // its length, so 18 for an 11-byte name.
      if (Have < 5) return 0;
      switch (R[3]) {
        case 1: Need = 10; break;
        case 4: Need = 22; break;
        case 3: Need = 7 + std::size_t(R[4]); break;
        default: SocksFail(ZolvSocksMalformedError); return 0;
      }
    }
    if (Have < Need) return 0;
    if (!V5) {
      // The reply's version is 0 (some proxies echo 4); anything else is no SOCKS 4 reply,
      // and its second byte no refusal code.
      if (R[0] != 0 && R[0] != 4) return SocksFail(ZolvSocksMalformedError), 0;
      // 90 is the SOCKS 4 grant. Any other byte is passed to SocksFail as the error code.
      if (R[1] != 90) return SocksFail(R[1]), 0;
      std::memcpy(&FRemoteAddr.sin_port, R + 2, 2);
      std::memcpy(&FRemoteAddr.sin_addr.s_addr, R + 4, 4);
      FSocksState = ssConnected;
    } else if (FSocksState == ssNegotiating) {
      if (R[0] != 5) return SocksFail(ZolvSocksMalformedError), 0;
      if (R[1] == 0) {
        SendSocksConnectRequest();
      } else if (R[1] == 2) {
        // Each field is cut to 255 bytes, since its length goes in one byte. The sub-version byte
        // is 1.
        const std::string User = FSocks.GetUserCode().substr(0, 255);
        const std::string Pass = FSocks.GetPassword().substr(0, 255);
        std::string Req = Bytes({1, std::uint8_t(User.size())}) + User;
        Req += char(Pass.size());
        Req += Pass;
        dsPutData(Req.data(), std::int32_t(Req.size()), nullptr, false, true, true);
        FSocksState = ssAuthenticating;
      } else {
        return SocksFail(R[1]), 0;
      }
    } else if (FSocksState == ssAuthenticating) {
      // Only the status byte of the authentication reply is checked.
      if (R[1] != 0) return SocksFail(R[1]), 0;
      SendSocksConnectRequest();
    } else {
      if (R[0] != 5) return SocksFail(ZolvSocksMalformedError), 0;
      if (R[1] != 0) return SocksFail(R[1]), 0;
      // Only an IPv4 bound address is copied; other address types leave FRemoteAddr as it was.
      if (R[3] == 1) {
        std::memcpy(&FRemoteAddr.sin_addr.s_addr, R + 4, 4);
        std::memcpy(&FRemoteAddr.sin_port, R + 8, 2);
      }
      FSocksState = ssConnected;
    }
    // Bytes past this stage's reply stay buffered for the next stage.
    FSocksReply.erase(0, Need);
    if (FSocksState == ssConnected) {
      const std::size_t Rest = FSocksReply.size();
      // Every earlier call stopped with fewer bytes than its stage needed, so what is left comes
      // from this call's bytes and fits in Data. It is moved to the front before bsConnect is
      // called.
      std::memcpy(Data, FSocksReply.data(), Rest);
      FSocksReply.clear();
      bsConnect();
      return Rest;
    }
    // If more bytes are buffered, the loop parses the next stage's reply already present.
    if (FSocksReply.empty()) return 0;
  }
}

// ---- Telnet ----------------------------------------------------------------------------

std::string TZolvDataSocket::dsTelnetSnd(std::string_view Data) {
  std::string Out;
  // Reserves exactly the escaped size: each 255 byte is doubled, so "a", 255, "b" becomes four
  // bytes.
  Out.reserve(Data.size() + std::size_t(ZolvCharCount(Data.data(), std::int64_t(Data.size()), char(IAC))));
  for (char C : Data) {
    Out += C;
    if (std::uint8_t(C) == IAC) Out += C;
  }
  return Out;
}

void TZolvDataSocket::dsSendTelnet(std::uint8_t Command, std::uint8_t Option) {
  const std::string Cmd = Bytes({IAC, Command, Option});
  dsPutData(Cmd.data(), 3, nullptr, false, true, true);
  // The log value packs command and option, e.g. WILL with option 24 gives 251*256+24 = 64280.
  if (FLogOptions & ZolvLogOpt(loTelnet))
    FOwner->DebugLog.AddDebugEntry(0, FHandle, ZolvLogTelnetTag, 2, Command * 256u + Option);
}

void TZolvDataSocket::dsEnableTelnetHostOption(std::uint8_t Option) {
  LocalEnabled.set(Option);
  // Enabling window size sends the current size at once.
  if (Option == TELOPT_NAWS) dsSendTerminalSize();
}

void TZolvDataSocket::dsSendTelnetStatus() {
  // Replies only while STATUS is enabled locally. The reply is IS (0) followed by a WILL or DO
  // pair for each enabled option below 50.
  if (!LocalEnabled.test(TELOPT_STATUS)) return;
  std::string List;
  for (std::uint8_t O = 0; O < 50; ++O) {
    if (LocalEnabled.test(O)) List += Bytes({WILL, O});
    if (RemoteEnabled.test(O)) List += Bytes({DO, O});
  }
  const std::string Msg = Bytes({IAC, SB, TELOPT_STATUS, 0}) + List + Bytes({IAC, SE});
  dsPutData(Msg.data(), std::int32_t(Msg.size()), nullptr, false, true, true);
}

void TZolvDataSocket::dsSendTerminal() {
  if (!LocalEnabled.test(TELOPT_TTYPE)) return;
  std::string Name = FMasterTerminal ? FMasterTerminal->TelnetTermType() : std::string();
  // Without a master terminal or a name, the type reported is "dumb".
  if (Name.empty()) Name = "dumb";
  const std::string Msg = Bytes({IAC, SB, TELOPT_TTYPE, 0}) + dsTelnetSnd(Name) + Bytes({IAC, SE});
  dsPutData(Msg.data(), std::int32_t(Msg.size()), nullptr, false, true, true);
}

void TZolvDataSocket::dsSendTerminalSize() {
  std::lock_guard G(*this);
  // Needs the option enabled, a master terminal and FTelnet. The four size bytes are escaped,
  // since a 255 among them must be doubled.
  if (!LocalEnabled.test(TELOPT_NAWS) || !FMasterTerminal || !FTelnet) return;
  const auto Size = FMasterTerminal->TelnetTermSize();
  const std::string Msg = Bytes({IAC, SB, TELOPT_NAWS}) +
                          dsTelnetSnd(std::string_view(reinterpret_cast<const char*>(Size.data()), 4)) +
                          Bytes({IAC, SE});
  dsPutData(Msg.data(), std::int32_t(Msg.size()), nullptr, false, true, true);
}

bool TZolvDataSocket::dsHandleTelnet(std::uint8_t Command, std::uint8_t Option) {
  // Returns false for commands outside WILL..DONT, so dsTelnetRcv advances two bytes instead of
  // three.
  if (Command < WILL || Command > DONT) return false;
  if (FLogOptions & ZolvLogOpt(loTelnet))
    FOwner->DebugLog.AddDebugEntry(0, FHandle, ZolvLogTelnetTag, 1, Command * 256u + Option);
  switch (Command) {
    case DO:
      // Each verb is answered only when it changes state, so a repeated request for an option
      // already in that state gets no reply and negotiation cannot loop.
      if (LocalEnabled.test(Option)) break;
      if (LocalAllowed.test(Option)) {
        dsEnableTelnetHostOption(Option);
        dsSendTelnet(WILL, Option);
      } else {
        dsSendTelnet(WONT, Option);
      }
      break;
    case DONT:
      if (LocalEnabled.test(Option)) {
        LocalEnabled.reset(Option);
        dsSendTelnet(WONT, Option);
      }
      break;
    case WILL:
      if (RemoteEnabled.test(Option)) break;
      if (RemoteAllowed.test(Option)) {
        RemoteEnabled.set(Option);
        dsSendTelnet(DO, Option);
      } else {
        dsSendTelnet(DONT, Option);
      }
      break;
    case WONT:
      if (RemoteEnabled.test(Option)) {
        RemoteEnabled.reset(Option);
        dsSendTelnet(DONT, Option);
      }
      break;
  }
  return true;
}

void TZolvDataSocket::dsHandleSubnegotiation(std::string_view Payload) {
  // Acts only on a SEND request (second byte 1) for STATUS or terminal type; anything else is
  // ignored.
  if (Payload.size() < 2 || Payload[1] != 1) return;
  if (std::uint8_t(Payload[0]) == TELOPT_STATUS) dsSendTelnetStatus();
  if (std::uint8_t(Payload[0]) == TELOPT_TTYPE) dsSendTerminal();
}

std::string TZolvDataSocket::dsTelnetRcv(std::string_view Chunk) {
  std::lock_guard G(*this);
  // Bytes that cannot yet be parsed stay in FTelnetPending for the next call: a lone IAC, a verb
  // missing its option, or an unfinished subnegotiation.
  FTelnetPending.append(Chunk);
  const std::string_view P = FTelnetPending;
  std::string Out;
  std::size_t I = 0;
  // Binary mode is read once per call, so an option change within this chunk takes effect on the
  // next one.
  const bool Binary = RemoteEnabled.test(TELOPT_BINARY);
  while (I < P.size()) {
    const auto C = std::uint8_t(P[I]);
    if (C != IAC) {
      // Outside binary mode CR NUL stands for a bare CR.
      if (C == 0 && FTelnetLastCR && !Binary) {
        FTelnetLastCR = false;
        ++I;
        continue;
      }
      FTelnetLastCR = C == '\r';
      Out += char(C);
      ++I;
      continue;
    }
    FTelnetLastCR = false;
    // A trailing IAC waits for its command byte.
    if (I + 1 >= P.size()) break;
    const auto Cmd = std::uint8_t(P[I + 1]);
    if (Cmd == IAC) {
      Out += char(IAC);
      I += 2;
      continue;
    }
    if (Cmd == SB) {
      std::size_t J = I + 2;
      bool Found = false;
      std::string Payload;
      // An unfinished subnegotiation waits at the front; its scan goes on where it stopped,
      // so one arriving in small pieces costs no more than one arriving whole.
      if (I == 0 && FTelnetSbScan != 0) {
        J = FTelnetSbScan;
        Payload = std::move(FTelnetSbPayload);
      }
      FTelnetSbScan = 0;
      FTelnetSbPayload.clear();
      while (J + 1 < P.size()) {
        if (std::uint8_t(P[J]) == IAC && std::uint8_t(P[J + 1]) == SE) {
          Found = true;
          break;
        }
        // IAC IAC inside a subnegotiation is one 255.
        if (std::uint8_t(P[J]) == IAC && std::uint8_t(P[J + 1]) == IAC) ++J;
        Payload += P[J];
        ++J;
      }
      if (!Found) {
        // Example: with a limit of 1000 and 1200 bytes of unterminated subnegotiation, the first
        // 1000 bytes are dropped and the rest are parsed again from there.
        if (P.size() - I > MaxTelnetPending) {
          // A subnegotiation without end is dropped at its limit, so a peer cannot grow this
          // forever; what follows is read as data, however the bytes were cut into reads.
          I += MaxTelnetPending;
          continue;
        }
        FTelnetSbScan = J - I;
        FTelnetSbPayload = std::move(Payload);
        break;
      }
      dsHandleSubnegotiation(Payload);
      I = J + 2;
      continue;
    }
    // A verb needs its option byte before it can be handled. Other two-byte commands get option 0,
    // and dsHandleTelnet returning false advances just two bytes.
    if (I + 2 >= P.size() && Cmd >= WILL && Cmd <= DONT) break;
    const std::uint8_t Opt = I + 2 < P.size() ? std::uint8_t(P[I + 2]) : 0;
    I += dsHandleTelnet(Cmd, Opt) ? 3 : 2;
  }
  FTelnetPending.erase(0, std::min(I, FTelnetPending.size()));
  return Out;
}

}  // namespace zolv
