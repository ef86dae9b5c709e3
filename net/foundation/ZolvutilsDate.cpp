// Zolvutils: Internet date texts.
#include <ctime>

#include "net/foundation/Zolvutils.h"

namespace zolv {

namespace {

// Only ASCII letters count, so a byte of the 1250 code page above 127 is neither letter, digit nor
// blank, and every state of ScanDate rejects it.
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsBlankLike(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// Upper-cases only a to z, so MonthNumber and the AM/PM test ignore case for ASCII letters alone.
std::string UpperAscii(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  return S;
}

// The number of a text of at most nine digits; -1 for an empty or longer text.
int SmallNumber(const std::string& Digits) {
  // Callers pass only runs that ScanDate built from digits, so no character check is needed; nine
  // digits keep the value below 10^9, within int. Example: "09" gives 9, and "" gives -1, which
  // the range checks of INetDateStrToDateTime turn into the fallback.
  if (Digits.empty() || Digits.size() > 9) return -1;
  int N = 0;
  for (char C : Digits) N = N * 10 + (C - '0');
  return N;
}

// The month whose full English name starts with Text (1-12), 0 when none does.
int MonthNumber(const std::string& Text) {
  // Any non-empty prefix is accepted and the first month in calendar order wins: "Mar" and "Ma"
  // give 3, "Ju" gives 6, "Sept" gives 9, while "Marchx" gives 0.
  static constexpr std::string_view kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                 "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                 "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  if (Text.empty()) return 0;
  const std::string Upper = UpperAscii(Text);
  for (int M = 0; M < 12; ++M)
    if (kMonths[M].starts_with(Upper)) return M + 1;
  return 0;
}

// Folding white space and comments as RFC 5322 allows them: tabs and line breaks count as
// blanks, a comment "(...)" (nested, with quoted pairs) as one blank, and blanks next to the
// time's colons or before the day name's comma go. False for an unclosed comment.
bool Unfold(std::string_view S, std::string& Out) {
  // First pass: comments go, and every tab, CR and LF becomes a blank; the blank a closed comment
  // leaves keeps the words on either side apart.
  std::string Plain;
  int Depth = 0;
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (Depth > 0) {
      // A quoted pair: the backslash and the next character are skipped, so "\)" does not close
      // the comment; a backslash at the end only steps past the loop bound.
      if (C == '\\')
        ++I;
      else if (C == '(')
        ++Depth;
      else if (C == ')' && --Depth == 0)
        Plain += ' ';
    } else if (C == '(') {
      Depth = 1;
    } else {
      Plain += IsBlankLike(C) ? ' ' : C;
    }
  }
  // An unclosed comment makes the whole text unreadable, and INetDateStrToDateTime returns the
  // fallback.
  if (Depth > 0) return false;
  Out.clear();
  // Second pass: a run of blanks before ':' or ',' is dropped and blanks after ':' are skipped;
  // other runs stay whole, since ScanDate loops on blanks. Example: "Sun , 1 Mar 2009 14 : 05"
  // becomes "Sun, 1 Mar 2009 14:05".
  for (std::size_t I = 0; I < Plain.size(); ++I) {
    if (Plain[I] == ' ') {
      std::size_t J = I;
      while (J < Plain.size() && Plain[J] == ' ') ++J;
      if (J < Plain.size() && (Plain[J] == ':' || Plain[J] == ',')) {
        I = J - 1;
        continue;
      }
    }
    Out += Plain[I];
    if (Plain[I] == ':')
      while (I + 1 < Plain.size() && Plain[I + 1] == ' ') ++I;
  }
  return true;
}

// The raw runs the machine collects, still as text; Zone takes a sign and digits or a run of
// letters, and AM and PM record a meridiem wherever it was found.
struct TDateTexts {
  std::string DayName, Day, Month, Year, Hour, Minute, Second, Zone;
  bool AM = false, PM = false;
};

// The date machine; true when it ends in an accepting state.
bool ScanDate(std::string_view S, TDateTexts& T) {
  // States 0-3 read an optional day name, 4-11 the day, month and year in three layouts, 12-15 the
  // time, 16-23 what follows it; 24 rejects and ends the loop at once. Example: "Sun, 01 Mar 2009
  // 14:05:09 +0100" passes 0, 2, 3, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16 and ends in 22.
  int St = 0;
  auto SetMeridiem = [&] {
    const std::string Z = UpperAscii(T.Zone);
    if (Z == "AM") T.AM = true;
    if (Z == "PM") T.PM = true;
    return Z == "AM" || Z == "PM";
  };
  for (std::size_t I = 0; I < S.size() && St != 24; ++I) {
    const char C = S[I];
    const bool Blank = C == ' ', Digit = IsDigit(C), Letter = IsLetter(C);
    switch (St) {
      case 0: St = Blank ? 1 : Digit ? (T.Day += C, 4) : Letter ? (T.DayName += C, 2) : 24; break;
      case 1: St = Blank ? 1 : Letter ? (T.DayName += C, 2) : 24; break;
      case 2: St = Blank || C == ',' ? 3 : Letter ? (T.DayName += C, 2) : 24; break;
      case 3: St = Blank ? 3 : Digit ? (T.Day += C, 4) : Letter ? (T.Month += C, 6) : 24; break;
      // A '-' after the day starts the "06-Nov-94" layout: month letters in 8, then a '-' leads to
      // the year in 11.
      case 4: St = Blank ? 5 : C == '-' ? 8 : Digit ? (T.Day += C, 4) : 24; break;
      case 5: St = Blank ? 5 : Letter ? (T.Month += C, 8) : 24; break;
      case 6: St = Blank ? 7 : Letter ? (T.Month += C, 6) : 24; break;
      // The asctime order, "Nov  6": the month came first, so these digits are the day.
      case 7: St = Blank ? 7 : Digit ? (T.Day += C, 10) : 24; break;
      case 8: St = Blank ? 9 : C == '-' ? 11 : Letter ? (T.Month += C, 8) : 24; break;
      case 9: St = Blank ? 9 : Digit ? (T.Year += C, 11) : 24; break;
      // A comma after such a day, as in "Nov 6, 1994", leads through 21 to the year.
      case 10: St = Blank ? 12 : C == ',' ? 21 : Digit ? (T.Day += C, 10) : 24; break;
      case 11: St = Blank ? 12 : Digit ? (T.Year += C, 11) : 24; break;
      case 12: St = Blank ? 12 : Digit ? (T.Hour += C, 13) : 24; break;
      case 13: St = C == ':' ? 14 : Digit ? (T.Hour += C, 13) : 24; break;
      // A blank right after the minutes means no seconds were written: Second becomes "00".
      case 14: St = Blank ? (T.Second = "00", 16) : C == ':' ? 15 : Digit ? (T.Minute += C, 14) : 24; break;
      case 15:
        St = Blank                    ? 16
             : Digit                  ? (T.Second += C, 15)
             : (C == 'A' || C == 'a') ? (T.AM = true, 19)
             : (C == 'P' || C == 'p') ? (T.PM = true, 20)
                                      : 24;
        break;
      case 16:
        St = Blank                    ? 16
             : (C == '+' || C == '-') ? (T.Zone += C, 22)
             : Digit                  ? (T.Year += C, 17)
             : Letter                 ? (T.Zone += C, 23)
                                      : 24;
        break;
      case 17: St = Blank ? 18 : Digit ? (T.Year += C, 17) : 24; break;
      case 18: St = Blank ? 18 : 24; break;
      case 19:
      case 20: St = (Blank || C == 'M' || C == 'm') ? 16 : 24; break;
      case 21: St = Blank ? 21 : Digit ? (T.Year += C, 11) : 24; break;
      case 22: St = Blank ? 18 : Digit ? (T.Zone += C, 22) : 24; break;
      case 23:
        if (Letter) {
          T.Zone += C;
        } else if (Blank) {
          // A finished letter run that reads AM or PM sets the flag and is cleared so a zone name
          // may follow; any other run is the zone, after which only blanks are allowed.
          if (SetMeridiem())
            T.Zone.clear();
          else
            St = 18;
        } else {
          St = 24;
        }
        break;
    }
  }
  // Text that ends in the minutes, as "14:05", is accepted with seconds "00"; an empty minute run
  // still fails later in SmallNumber.
  if (St == 14) St = 15, T.Second = "00";
  // A letter run at the very end gets the same AM/PM test a following blank would give it.
  if (St == 23) SetMeridiem();
  // Accepted endings: in the seconds, after the time, in the asctime year, in trailing blanks or
  // in a zone; a lone 'a' or 'p' (19, 20) and every earlier state reject.
  return St == 15 || St == 16 || St == 17 || St == 18 || St == 22 || St == 23;
}

// RFC 5322: a year of one or two digits below 50 is 20xx, of two digits from 50 on or of
// three digits is 1900 + the year; four digits stand as written.
int FullYear(const std::string& Digits) {
  // Example: "94" gives 1994, "09" gives 2009, "109" gives 2009 and "1994" stays; an empty run
  // gives -1, which fails the Year check.
  const int Y = SmallNumber(Digits);
  if (Y < 0) return -1;
  if (Digits.size() <= 2) return Y < 50 ? 2000 + Y : 1900 + Y;
  if (Digits.size() == 3) return 1900 + Y;
  return Y;
}

}  // namespace

// tm_gmtoff is the offset east of UTC in seconds with daylight saving applied; negated and divided
// by 60 it is the bias. Example: UTC+2 gives -120. A failing localtime_r gives 0.
std::int32_t TimeZoneBias() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  if (!::localtime_r(&Now, &Local)) return 0;
  return std::int32_t(-Local.tm_gmtoff / 60);
}

// The bias used is the one in force now, not at DateTime.
std::string DateTimeToINetDateTimeStr(TDateTime DateTime) {
  return DateTimeToINetDateTimeStr(DateTime, TimeZoneBias());
}

// DateTime is written unchanged; only the zone suffix comes from Bias. The tables assume DayOfWeek
// 1 to 7 from Sunday and Month 1 to 12. Example: Bias -60 gives Offset 60 and "+0100"; Bias 330
// gives "-0530".
std::string DateTimeToINetDateTimeStr(TDateTime DateTime, std::int32_t Bias) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateTimeParts P = DecodeDateTime(DateTime);
  const std::int32_t Offset = -Bias;  // minutes local time is ahead of UTC
  const std::int32_t Abs = Offset < 0 ? -Offset : Offset;
  return Format("%s, %.2d %s %.4d %.2d:%.2d:%.2d %s%.2d%.2d",
                {kDays[P.DayOfWeek - 1], P.Day, kMonths[P.Month - 1], P.Year, P.Hour, P.Min, P.Sec,
                 Offset < 0 ? "-" : "+", Abs / 60, Abs % 60});
}

TDateTime INetDateStrToDateTime(std::string_view S) {
  std::string Text;
  TDateTexts T;
  if (!Unfold(S, Text) || !ScanDate(Text, T)) return ZolvDateFallback;
  const int Month = MonthNumber(T.Month);
  const int Year = FullYear(T.Year);
  const int Day = SmallNumber(T.Day);
  int Hour = SmallNumber(T.Hour);
  const int Min = SmallNumber(T.Minute), Sec = SmallNumber(T.Second);
  // Day is checked only against 31 here; the finer checks of day, hour, minute and second are left
  // to TryEncodeDate and TryEncodeTime.
  if (Day < 1 || Day > 31 || Month < 1 || Year < 1 || Hour < 0 || Min < 0 || Sec < 0) return ZolvDateFallback;
  // A 12-hour clock: "1 PM" gives 13, "12 PM" stays 12 and "12 AM" gives 0.
  if (T.PM && Hour < 12) Hour += 12;
  if (T.AM && Hour == 12) Hour = 0;
  TDateTime Date, Time;
  if (!TryEncodeDate(Year, Month, Day, Date) || !TryEncodeTime(Hour, Min, Sec, 0, Time))
    return ZolvDateFallback;
  return Date + Time;
}

}  // namespace zolv
