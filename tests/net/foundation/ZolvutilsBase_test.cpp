// The base of the library: the message table and its formatter, the version text, the base
// classes and the small routines.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "net/foundation/Zolvconst.h"
#include "net/foundation/Zolvguard.h"
#include "net/foundation/Zolvutils.h"
#include "tests/net/foundation/FoundationTestSupport.h"

namespace zolv {
namespace {

// One row of the expected message table: the record under test, the identifier it must carry, and
// the text LoadResString must return for it while no translation is installed.
struct MessageCase {
  TZolvResString Rec;
  std::uint32_t Id;
  // Compared by string equality, so the text must match byte for byte, including runs of spaces,
  // leading or trailing spaces and any high byte.
  const char* Text;
};

// Every message with its id and exact text; the Windows Sockets texts with their codes.
const MessageCase kMessages[] = {
    {SWinSockErr, 65296, "WinSock Error (%d): %s, on API '%s'"},
    {SActiveErr, 65298, "Cannot set property on an active socket"},
    {SAccessProcErr, 65299, "Win32 error loading '%s' pointer: %s"},
    {SNoWinSock2Err, 65300, "%s requires WinSock 2, and this system only has WinSock 1"},
    {SNoSockErr, 65301, "Socket not assigned"},
    {SNoStreamErr, 65302, "Stream not assigned"},
    {SNoTimerErr, 65303, "Not enough system timers available"},
    {SIndexErr, 65304, "Index out of range"},
    {SSocksErr, 65305, "SOCKS request refused - %d"},
    {SReadLineErr, 65306, "Received line too long, exceeds MaxLineBuf"},
    {SNoMemoryStreamErr, 65307, "No Memory Stream assigned"},
    {SEventConnect, 65308, "Connect: Loc: %s Rem: %s"},
    {SEventDisconnect, 65309, "Close:   Loc: %s Rem: %s"},
    {SNotEnoughData, 65310, "Not enough data in queue (%s bytes) to satisfy read request (%s bytes)"},
    {sShortVersion, 65327, "v%.2f\xDF"},
    {sLongVersion, 65326, "Version %.2f Beta"},
    {SOriginFromBegin, 65122, "When origin is soFromBeginning, Offset must be >= 0"},
    {SOriginFromEnd, 65123, "When origin is soFromEnd, Offset must be <= 0"},
    {SMemMapFilenameRequired, 65124, "You must specify a file name for TZolvMemMapStream"},
    {SMemMapMustBeClosed, 65125, "The %s method requires the TZolvMemMapStream instance to be closed"},
    {SMemMapMustBeOpen, 65126, "The %s method requires the TZolvMemMapStream instance to be opened"},
    {SCannotWriteToStream, 65136, "Cannot write to stream"},
    {SBadSeekOrigin, 65137, "Invalid seek origin"},
    {SBadLineTerminator, 65138, "Invalid line terminator"},
    {SBadLineLength, 65139, "Invalid line length"},
    {SBadPath, 65140, "Path does not exist"},
    {SFileName, 65150, " Filename: "},
    {SNoSeekForRead, 65166, "No seek for read"},
    {SNoSeekForWrite, 65167, "No seek for write"},
    {SwsaEIntr, 65216, "Interrupted function call"},                                         // 10004
    {SwsaEBadF, 65217, "Bad file descriptor"},                                               // 10009
    {SwsaEAcces, 65218, "Permission denied"},                                                // 10013
    {SwsaEFault, 65219, "Bad address"},                                                      // 10014
    {SwsaEInval, 65220, "Invalid argument"},                                                 // 10022
    {SwsaEMFile, 65221, "Too many open files"},                                              // 10024
    {SwsaEWouldBlock, 65222, "Resource temporarily unavailable"},                            // 10035
    {SwsaEInProgress, 65223, "Operation now in progress"},                                   // 10036
    {SwsaEAlready, 65224, "Operation already in progress"},                                  // 10037
    {SwsaENotSock, 65225, "Socket operation on nonsocket"},                                  // 10038
    {SwsaEDestAddrReq, 65265, "Destination address required"},                               // 10039
    {SwsaEMsgSize, 65226, "Message too long"},                                               // 10040
    {SwsaEPrototype, 65227, "Protocol wrong type for socket"},                               // 10041
    {SwsaENoProtoOpt, 65228, "Bad protocol option"},                                         // 10042
    {SwsaEProtoNoSupport, 65229, "Protocol not supported"},                                  // 10043
    {SwsaESocktNoSupport, 65230, "Socket type not supported"},                               // 10044
    {SwsaEOpNotSupp, 65231, "Operation not supported"},                                      // 10045
    {SwsaEPfNoSupport, 65232, "Protocol family not supported"},                              // 10046
    {SwsaEAfNoSupport, 65233, "Address family not supported by protocol family"},            // 10047
    {SwsaEAddrInUse, 65234, "Address already in use"},                                       // 10048
    {SwsaEAddrNotAvail, 65235, "Cannot assign requested address"},                           // 10049
    {SwsaENetDown, 65236, "Network is down"},                                                // 10050
    {SwsaENetUnreach, 65237, "Network is unreachable"},                                      // 10051
    {SwsaENetReset, 65238, "Network dropped connection on reset"},                           // 10052
    {SwsaEConnAborted, 65239, "Software caused connection abort"},                           // 10053
    {SwsaEConnReset, 65240, "Connection reset by peer"},                                     // 10054
    {SwsaENoBufs, 65241, "No buffer space available"},                                       // 10055
    {SwsaEIsConn, 65250, "Socket is already connected"},                                     // 10056
    {SwsaENotConn, 65251, "Socket is not connected"},                                        // 10057
    {SwsaEShutdown, 65242, "Cannot send after socket shutdown"},                             // 10058
    {SwsaETooManyRefs, 65243, "Too many references; cannot splice"},                         // 10059
    {SwsaETimedOut, 65244, "Connection timed out"},                                          // 10060
    {SwsaEConnRefused, 65245, "Connection refused"},                                         // 10061
    {SwsaELoop, 65246, "Too many levels of symbolic links"},                                 // 10062
    {SwsaENameTooLong, 65247, "File name too long"},                                         // 10063
    {SwsaEHostDown, 65248, "Host is down"},                                                  // 10064
    {SwsaEHostUnreach, 65249, "No route to host"},                                           // 10065
    {SwsaENotEmpty, 65252, "Directory not empty"},                                           // 10066
    {SwsaEProcLim, 65253, "Too many processes"},                                             // 10067
    {SwsaEUsers, 65254, "Too many users"},                                                   // 10068
    {SwsaEDQuot, 65255, "Disk quota exceeded"},                                              // 10069
    {SwsaEStale, 65256, "Stale NFS file handle"},                                            // 10070
    {SwsaERemote, 65257, "Too many levels of remote in path"},                               // 10071
    {SwsaSysNotReady, 65258, "Network subsystem is unavailable"},                            // 10091
    {SwsaVerNotSupported, 65259, "WinSock DLL version not supported"},                       // 10092
    {SwsaNotInitialised, 65260, "Successful WSAStartup not yet performed"},                  // 10093
    {SwsaEDiscon, 65261, "Graceful shutdown in progress"},                                   // 10101
    {SwsaENoMore, 65262, "No more data available"},                                          // 10102
    {SwsaECancelled, 65263, "Cancelled"},                                                    // 10103
    {SwsaEInvalidProcTable, 65264, "Invalid procedure table from service provider"},         // 10104
    {SwsaEInvalidProvider, 65266, "Invalid service provider version number"},                // 10105
    {SwsaEProviderFailedInit, 65267, "Unable to initialize a service provider"},             // 10106
    {SwsaSysCallFailure, 65268, "System call failure"},                                      // 10107
    {SwsaServiceNotFound, 65269, "Service not found"},                                       // 10108
    {SwsaTypeNotFound, 65270, "Type not found"},                                             // 10109
    {SwsaLookupCancelled, 65271, "Lookup cancelled"},                                        // 10111
    {SwsaERefused, 65272, "Refused"},                                                        // 10112
    {SwsaHostNotFound, 65273, "Host not found"},                                             // 11001
    {SwsaTryAgain, 65274, "Nonauthoritative host not found"},                                // 11002
    {SwsaNoRecovery, 65275, "This is a nonrecoverable error"},                               // 11003
    {SwsaNoData, 65276, "Valid name, no data record of requested type"},                     // 11004
    {SwsaQosReceivers, 65277, "At least one Reserve has arrived"},                           // 11005
    {SwsaQosSenders, 65278, "At least one Path has arrived"},                                // 11006
    {SwsaQosNoSenders, 65279, "There are no senders"},                                       // 11007
    {SwsaQosNoReceivers, 65280, "There are no receivers"},                                   // 11008
    {SwsaQosRequestConfirmed, 65281, "Reserve has been confirmed"},                          // 11009
    {SwsaQosAdmissionFailure, 65282, "Error due to lack of resources"},                      // 11010
    {SwsaQosPolicyFailure, 65283, "Rejected for administrative reasons - bad credentials"},  // 11011
    {SwsaQosBadStyle, 65284, "Unknown or conflicting style"},                                // 11012
    {SwsaQosBadObject, 65285, "Problem filterspec or providerspecific buffer"},              // 11013
    {SwsaQosTrafficCtrlError, 65286, "Problem with some part of the flowspec"},              // 11014
    {SwsaQosGenericError, 65287, "General error"},                                           // 11015
};

// Checks each row's identifier and loaded text; the id is streamed into the failure output because
// the loop gives no row index. The three single checks after the loop repeat texts whose spacing
// or non-ASCII byte is easy to lose when editing.
TEST(ZolvconstTest, EveryMessageHasItsIdAndExactText) {
  for (const MessageCase& M : kMessages) {
    EXPECT_EQ(M.Rec.Identifier, M.Id);
    EXPECT_EQ(LoadResString(M.Rec), M.Text) << "id " << M.Id;
  }
  // Both "Close:   " and "Connect: " are nine characters wide, so the three spaces are part of the
  // exact text.
  EXPECT_EQ(LoadResString(SEventDisconnect), "Close:   Loc: %s Rem: %s");
  EXPECT_EQ(LoadResString(SFileName), " Filename: ");
  EXPECT_EQ(LoadResString(sShortVersion), "v%.2f\xDF");  // the sharp s of code page 1250
}

// Cross-checks the library module's own entry list against kMessages: the counts must be equal,
// and no id or name may repeat.
TEST(ZolvconstTest, TheTableHoldsExactlyTheseMessagesOnce) {
  const auto& Entries = ZolvLibraryStrings().Entries();
  EXPECT_EQ(Entries.size(), std::size(kMessages));
  // Sets drop duplicates, so a set smaller than Entries shows a repeated id or name.
  std::set<std::uint32_t> Ids;
  std::set<std::string> Names;
  for (const TZolvMessageDef& E : Entries) {
    Ids.insert(E.Id);
    Names.insert(E.Name);
  }
  EXPECT_EQ(Ids.size(), Entries.size());
  EXPECT_EQ(Names.size(), Entries.size());
  // Two entries sharing id 7 must be rejected with std::invalid_argument at construction, even
  // though their names differ.
  EXPECT_THROW(TZolvStringModule({{7, "A", "a"}, {7, "B", "b"}}), std::invalid_argument);
  // The record is built from the module accessor and an id the module does not hold (1); loading
  // it gives an empty string instead of raising.
  EXPECT_EQ(LoadResString({&ZolvLibraryStrings, 1}), "");
}

// Records hold an id and a way to reach the module, so the same SNoSockErr record returns whatever
// text the module currently has.
TEST(ZolvconstTest, ATranslationChangesTheTextAtItsNextUse) {
  TZolvStringModule& Module = ZolvLibraryStrings();
  Module.Translate(SNoSockErr.Identifier, "Gniazdo nieprzypisane");
  EXPECT_EQ(LoadResString(SNoSockErr), "Gniazdo nieprzypisane");
  // The module returned by ZolvLibraryStrings is shared by every test here, so a leftover
  // translation would break the exact-text checks elsewhere.
  Module.ClearTranslations();
  EXPECT_EQ(LoadResString(SNoSockErr), "Socket not assigned");
  // Translating an id the module lacks throws std::out_of_range, unlike loading an unknown id,
  // which yields an empty string.
  EXPECT_THROW(Module.Translate(1, "x"), std::out_of_range);
}

// ZolvResFormat loads the current text, translation included, and fills it through Format, so the
// argument checks also apply to translated texts.
TEST(ZolvconstTest, MessagesAreFilledByTheCheckedFormatter) {
  // Worked example: %d takes 10060, the first %s takes the error text, and the quoted %s takes the
  // API name.
  EXPECT_EQ(ZolvResFormat(SWinSockErr, {10060, "Connection timed out", "Connect"}),
            "WinSock Error (10060): Connection timed out, on API 'Connect'");
  EXPECT_EQ(ZolvResFormat(SMemMapMustBeOpen, {"Read"}),
            "The Read method requires the TZolvMemMapStream instance to be opened");
  // A translation whose directives do not fit the arguments raises rather than misreads.
  ZolvLibraryStrings().Translate(SSocksErr.Identifier, "SOCKS %s");
  // The translated "SOCKS %s" wants a string but gets the integer 91, so formatting raises
  // EConvertError.
  EXPECT_THROW(ZolvResFormat(SSocksErr, {91}), EConvertError);
  ZolvLibraryStrings().ClearTranslations();
  // Once the translation is cleared, the built-in text's %d accepts the same integer.
  EXPECT_EQ(ZolvResFormat(SSocksErr, {91}), "SOCKS request refused - 91");
}

TEST(FormatTest, DirectivesFillTheirArguments) {
  struct Case {
    const char* Fmt;
    std::initializer_list<TVarRec> Args;
    const char* Want;
  };
  // Rows traced: %.3d pads 7 to "007"; %5d and %-5d pad 42 on the left or right. INT64_MIN is
  // written as the maximum minus one because 9223372036854775808 does not fit a long long literal.
  // %u shows -1 at the argument's own width, 32 or 64 bits. %x is upper case. %.2s cuts "abc" to
  // "ab". %f defaults to two decimals, and the exact ties 2.5 and -0.0625 round to the even digit.
  // An unindexed directive continues after the last index used. %% is a literal percent. A char
  // fills %s.
  const Case Cases[] = {
      {"%d|%d|%.3d|%5d|%-5d|", {5, -5, 7, 42, 42}, "5|-5|007|   42|42   |"},
      {"%d", {std::int64_t(-9223372036854775807LL - 1)}, "-9223372036854775808"},
      {"%u %u", {-1, std::int64_t(-1)}, "4294967295 18446744073709551615"},
      {"%x %.4x", {255, 10}, "FF 000A"},
      {"%s|%5s|%-5s|%.2s", {"abc", "ab", "ab", "abc"}, "abc|   ab|ab   |ab"},
      {"%f %.0f %.3f", {1.5, 2.5, -0.0625}, "1.50 2 -0.062"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%% %s", {'x'}, "100% x"},
      {"no directives", {}, "no directives"},
  };
  // The format string is streamed so a failure names its row.
  for (const Case& C : Cases) EXPECT_EQ(Format(C.Fmt, C.Args), C.Want) << C.Fmt;
}

// Every malformed or mismatched directive must raise EConvertError with one fixed message that
// quotes the format string.
TEST(FormatTest, AMismatchOrAMissingArgumentRaises) {
  struct Case {
    const char* Fmt;
    std::initializer_list<TVarRec> Args;
  };
  // Cases: a string for %d, ints for %s and %f (no int-to-float widening), a double for %x, a
  // missing argument, too few arguments, an unknown letter, a lone trailing percent, an oversized
  // width, a directive cut off after "-", and index 2 with only one argument.
  const Case Cases[] = {
      {"%d", {"text"}}, {"%s", {5}}, {"%f", {5}},         {"%x", {1.0}}, {"%d", {}},      {"%s %s", {"a"}},
      {"%q", {1}},      {"50%", {}}, {"%99999999d", {1}}, {"%-", {1}},   {"%2:s", {"a"}},
  };
  for (const Case& C : Cases) {
    // The message text is checked as well as the exception type.
    const std::string Message = test::MessageOf<EConvertError>([&] { Format(C.Fmt, C.Args); });
    EXPECT_EQ(Message, "Format '" + std::string(C.Fmt) + "' invalid or incompatible with argument");
  }
}

// Format's %f takes its separator from SetDecimalSeparator, and the short version text is
// formatted through %.2f, so it follows the same setting.
TEST(FormatTest, FixedPointUsesTheProgramsSeparatorNeverTheLocale) {
  EXPECT_EQ(ZolvShortVersion(), "v1.16\xDF");
  // The setting persists across calls until it is set again.
  SetDecimalSeparator(',');
  EXPECT_EQ(ZolvShortVersion(), "v1,16\xDF");
  EXPECT_EQ(Format("%.2f", {1234.5}), "1234,50");
  // Restores '.', so later tests still see the default separator.
  SetDecimalSeparator('.');
  EXPECT_EQ(Format("%.2f", {1234.5}), "1234.50");
}

// SetVersion is accepted but leaves GetVersion returning ZolvShortVersion, on both the component
// and the window-control base class.
TEST(BaseClassesTest, VersionIsReadOnlyAndTheLogTextHasItsDefault) {
  TZolvBaseComponent Component;
  Component.SetVersion("v9");
  EXPECT_EQ(Component.GetVersion(), ZolvShortVersion());
  TZolvBaseWinControl Control;
  Control.SetVersion("v9");
  EXPECT_EQ(Control.GetVersion(), ZolvShortVersion());
  // The default text for an unhandled entry ends in "\n\r", in that order.
  EXPECT_EQ(Component.GetLogString(3, 1, 2, 4), "!!!! Unhandled log entry\n\r");
}

// TZolvBaseAccess offers lock and unlock, so std::lock_guard works on it; LockProperties and
// UnlockProperties take and release that same lock.
TEST(BaseClassesTest, ThePropertyLockIsRecursiveAndKeepsOtherThreadsOut) {
  TZolvBaseAccess Access;
  Access.LockProperties();
  {
    // Entering again on the thread that already holds the lock must not block, which shows the
    // lock is recursive.
    std::lock_guard Again(Access);  // the same thread enters again
  }
  std::atomic<bool> Entered{false};
  // The second thread blocks inside lock_guard until the main thread releases every level it
  // holds.
  std::thread Other([&] {
    std::lock_guard Guard(Access);
    Entered = true;
  });
  // The sleep gives the thread time to try. The check shows only that it had not got in, not that
  // it actually tried.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Entered);
  // The inner lock_guard has already released its level, so this one unlock drops the count to
  // zero and lets Other in. The join comes before Entered is read.
  Access.UnlockProperties();
  Other.join();
  EXPECT_TRUE(Entered);

  // std::scoped_lock over two objects also needs try_lock. Compiling this line checks that both
  // base classes provide it.
  TZolvBasePersistent Persistent;
  std::scoped_lock Both(Persistent, Access);
}

// A child made with an owner joins the owner's list. Destroying the child removes it, and
// destroying the owner clears the survivor's owner link.
TEST(BaseClassesTest, OwnerLinksAreCutWhenEitherSideGoes) {
  auto Owner = std::make_unique<TZolvBaseComponent>();
  auto First = std::make_unique<TZolvBaseComponent>(Owner.get());
  auto Second = std::make_unique<TZolvBaseComponent>(Owner.get());
  // ASSERT stops the test here because GetComponent(0) below would otherwise index an entry that
  // is not there.
  ASSERT_EQ(Owner->GetComponentCount(), 2u);
  First.reset();
  ASSERT_EQ(Owner->GetComponentCount(), 1u);
  EXPECT_EQ(Owner->GetComponent(0), Second.get());
  // Second is still owned by its unique_ptr, and it is still read after the owner is destroyed, so
  // the owner does not destroy its children here.
  Owner.reset();
  EXPECT_EQ(Second->GetOwner(), nullptr);
}

// The text formatted at the throw survives a catch by base reference, and the dynamic type is
// kept.
TEST(BaseClassesTest, TheExceptionFamilyCarriesItsText) {
  try {
    throw EZolvAccessException(ZolvResFormat(SNoWinSock2Err, {"WSAAccept"}));
  } catch (const EZolvBaseException& E) {
    EXPECT_STREQ(E.what(), "WSAAccept requires WinSock 2, and this system only has WinSock 1");
    EXPECT_NE(dynamic_cast<const EZolvAccessException*>(&E), nullptr);
  }
  // A compile-time check only: EZolvHtmlException is in Exception's hierarchy.
  static_assert(std::is_base_of_v<Exception, EZolvHtmlException>);
}

// A distinctive nonzero value, so the test can tell the hook's result was passed through by
// SafeYield.
std::uint32_t FakeYield() { return 0x00120113; }

TEST(SmallRoutinesTest, SafeYieldDoesNothingUntilAMessageLoopIsBound) {
  // With no hook bound, SafeYield returns 0.
  EXPECT_EQ(SafeYield(), 0u);
  // Binding returns the previous hook, nullptr at first, so a caller can restore it.
  EXPECT_EQ(ZolvSetYieldHook(&FakeYield), nullptr);
  EXPECT_EQ(SafeYield(), 0x00120113u);
  // Unbinding hands back FakeYield and leaves no hook for later tests.
  EXPECT_EQ(ZolvSetYieldHook(nullptr), &FakeYield);
  EXPECT_EQ(SafeYield(), 0u);
}

// Destructors are implicitly noexcept; without noexcept(false), the throw would call
// std::terminate instead of reaching the test.
struct Raising {
  // NOLINTNEXTLINE(bugprone-exception-escape): the case under test
  ~Raising() noexcept(false) { throw std::runtime_error("destructor"); }
};

// ZolvSafeFree takes the pointer by reference and leaves it null, whatever happens while the
// object is destroyed.
TEST(SmallRoutinesTest, SafeFreeClearsTheReferenceFirst) {
  TZolvBaseAccess* Null = nullptr;
  // A null pointer is accepted and stays null.
  ZolvSafeFree(Null);
  EXPECT_EQ(Null, nullptr);

  auto* Obj = new TZolvBaseAccess;
  ZolvSafeFree(Obj);
  EXPECT_EQ(Obj, nullptr);

  Raising* Bad = new Raising;
  // The exception from the destructor propagates, yet Bad is already null, which shows the
  // reference is cleared before the object is destroyed.
  EXPECT_THROW(ZolvSafeFree(Bad), std::runtime_error);
  EXPECT_EQ(Bad, nullptr);

  // A std::unique_ptr is accepted too and is left empty.
  auto Owned = std::make_unique<TZolvBaseAccess>();
  ZolvSafeFree(Owned);
  EXPECT_EQ(Owned, nullptr);
}

TEST(SmallRoutinesTest, IntegersAndBytes) {
  EXPECT_EQ(ZolvMinInt(-3, 2), -3);
  EXPECT_EQ(ZolvMaxInt(-3, 2), 2);
  // The extreme values come back exactly.
  EXPECT_EQ(ZolvMinInt(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(ZolvMaxInt(INT32_MIN, INT32_MAX), INT32_MAX);

  // Only the first n bytes are searched: "bana" holds two 'a'. With n equal to 0 the count is 0.
  EXPECT_EQ(ZolvCharCount("banana", 4, 'a'), 2);
  EXPECT_EQ(ZolvCharCount("banana", 0, 'a'), 0);

  // Compares n bytes, and the first differing byte decides; these cases give -1, 0 or 1.
  EXPECT_EQ(ZolvCompStruct("same", "same", 4), 0);
  EXPECT_EQ(ZolvCompStruct("ab", "ac", 2), -1);
  EXPECT_EQ(ZolvCompStruct("ac", "ab", 2), 1);
  EXPECT_EQ(ZolvCompStruct("\x80", "\x7F", 1), 1);  // bytes compare unsigned
  // Zero length compares equal whatever the contents.
  EXPECT_EQ(ZolvCompStruct("a", "b", 0), 0);
}

// Undo bound to a scope: on every exit, or only when an exception leaves the scope (an
// exception caught inside it does not count).
TEST(ZolvGuard, UndoRunsOnTheExitsItIsFor) {
  // Whether the scope is left by an exception, and how often each guard's action must have run.
  struct Case {
    bool Throws;
    int OnExit, OnFailure;
  };
  // A normal exit runs only the on-exit action; an exit by exception runs both actions.
  for (const Case& C : {Case{false, 1, 0}, Case{true, 1, 1}}) {
    int OnExit = 0, OnFailure = 0;
    try {
      const TZolvOnExit Always([&] { ++OnExit; });
      const TZolvOnFailure IfThrown([&] { ++OnFailure; });
      // This exception is caught inside the guarded scope, so it must not make the failure guard
      // fire.
      try {
        throw std::runtime_error("handled inside");
      } catch (const std::runtime_error&) {
      }
      // Leaves the guarded scope by exception; the outer catch lets the loop go on.
      if (C.Throws) throw std::runtime_error("leaves");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(OnExit, C.OnExit) << C.Throws;
    EXPECT_EQ(OnFailure, C.OnFailure) << C.Throws;
  }
}

// A guard made while another exception unwinds judges only its own scope.
TEST(ZolvGuard, FailureGuardInsideADestructorDuringUnwinding) {
  // Starts at -1, so a destructor that never wrote the value would be seen.
  int OnFailure = -1;
  // Probe's destructor runs while the outer exception unwinds. Inside it, a fresh scope holding a
  // failure guard exits normally.
  struct Probe {
    int& Out;
    ~Probe() {
      int Count = 0;
      {
        // This scope ends without a new exception, so the action must not run even though another
        // exception is in flight.
        const TZolvOnFailure IfThrown([&] { ++Count; });
      }
      // Written after the inner block, so the guard has already been destroyed by then.
      Out = Count;
    }
  };
  try {
    Probe P{OnFailure};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  // 0 means the guard stayed silent, and the destructor did run.
  EXPECT_EQ(OnFailure, 0);
}

}  // namespace
}  // namespace zolv
