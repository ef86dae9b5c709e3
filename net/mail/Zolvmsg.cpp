// Zolvmsg: the message: RFC 822 fields, the message text, attachments and form data.
#include "net/mail/Zolvmsg.h"

#include <algorithm>

#include "net/foundation/Zolvguard.h"
#include "net/mail/ZolvmsgPrivate.h"

namespace zolv {

using detail::SameTextI;
using detail::StartsTextI;

// CheckAllHeaders reads this table in order. The Received and "X-" rows match every header whose
// name starts with them; the other rows match a whole name and take only the first header so
// named. The htXZolv row is skipped.
const TZolvHeaderInfo ZolvHeaderTable[24] = {
    {htBCC, "BCC"},
    {htCC, "CC"},
    {htControl, "Control: "},
    {htDate, "Date"},
    {htDispositionNotify, "Disposition-Notification-To"},
    {htFollowUp, "Followup-To: "},
    {htFrom, "From"},
    {htInReplyTo, "In-Reply-To"},
    {htKeywords, "Keywords"},
    {htMessageID, "Message-ID"},
    {htNewsgroups, "Newsgroups"},
    {htNNTPPostingHost, "NNTP-Posting-Host"},
    {htOrganization, "Organization"},
    {htPath, "Path"},
    {htPostingHost, "Posting-Host"},
    {htReceived, "Received"},
    {htReferences, "References"},
    {htReplyTo, "Reply-To"},
    {htReturnPath, "Return-Path"},
    {htSender, "Sender"},
    {htSubject, "Subject"},
    {htTo, "To"},
    {htUserFields, "X-"},
    {htXZolv, "X-Zolv"},
};

namespace {

// After a MIME decode these headers are flagged as properties, so EncodeMessage writes them only
// through EncodeMimeHeaders and not a second time from Headers.
constexpr std::string_view MimeHeaderNames[] = {
    "Content-Type",        "MIME-Version", "Content-Transfer-Encoding",
    "Content-Description", "Content-ID",   "Content-Disposition"};

// The name a table row is looked up by: the two rows written with ": " are read back too.
std::string_view LookupName(std::string_view Name) {
  // "Control: " and "Followup-To: " are looked up as "Control" and "Followup-To".
  return Name.size() > 2 && Name.substr(Name.size() - 2) == ": " ? Name.substr(0, Name.size() - 2) : Name;
}

// Optional blanks, "begin", blanks, then a mode of digits or "{digits}", blanks and a file
// name (printable, or quoted and closed on the line).
bool IsUUBeginLine(std::string_view L) {
  // "begin 644 a.txt" passes. "begin {644} 'a b'" passes because the quote closes on the line.
  // "beginning 644 x" fails because no blank follows "begin", and "begin 644" fails because no
  // name follows the mode.
  std::size_t I = L.find_first_not_of(' ');
  if (I == std::string_view::npos || !StartsTextI(L.substr(I), "begin")) return false;
  I += 5;
  auto SkipBlanks = [&] {
    const std::size_t Start = I;
    while (I < L.size() && L[I] == ' ') ++I;
    return I > Start;
  };
  auto Digits = [&] {
    const std::size_t Start = I;
    while (I < L.size() && L[I] >= '0' && L[I] <= '9') ++I;
    return I > Start;
  };
  if (!SkipBlanks()) return false;
  if (I < L.size() && L[I] == '{') {
    ++I;
    SkipBlanks();
    if (!Digits()) return false;
    SkipBlanks();
    // I++ steps past the "}" so the blanks before the name are counted from the next character.
    if (I >= L.size() || L[I++] != '}') return false;
  } else if (!Digits()) {
    return false;
  }
  if (!SkipBlanks() || I >= L.size()) return false;
  if (L[I] == '\'' || L[I] == '"') return L.find(L[I], I + 1) != std::string_view::npos;
  return static_cast<unsigned char>(L[I]) >= 33 && static_cast<unsigned char>(L[I]) <= 126;
}

std::string JoinedValue(const TZolvHeaderItem& Item) {
  std::string Text;
  // The value lines are joined with CRLF before control characters are trimmed from the ends.
  for (std::size_t I = 0; I < Item.Value().size(); ++I) Text += (I ? "\r\n" : "") + Item.Value()[I];
  return detail::TrimCtl(Text);
}

template <class Action>
void Swallowing(Action&& Do) {
  // Only exceptions derived from Exception are caught; any other exception still reaches the
  // caller.
  try {
    Do();
  } catch (const Exception&) {
    // The fields keep what was decoded before the failure.
  }
}

}  // namespace

// A memory stream is made at once, so FMsgStream is never null after construction.
TZolvMessage::TZolvMessage() : TZolvMimeEntity(nullptr) { NewMessageStream(); }

TZolvMessage::~TZolvMessage() = default;

void TZolvMessage::SetMsgData(std::unique_ptr<TStream> Data) {
  // The text stream is pointed at the new data before FMsgData is replaced, so it never refers to
  // the data being freed.
  if (FMsgStream)
    FMsgStream->bsSetStream(Data.get());
  else
    FMsgStream = std::make_unique<TZolvAnsiTextStream>(Data.get());
  FMsgData = std::move(Data);
}

void TZolvMessage::NewMessageStream() { SetMsgData(std::make_unique<TMemoryStream>()); }

std::int64_t TZolvMessage::GetSize() { return detail::SizeKeepingPosition(*FMsgStream); }

// The message text is replaced by an empty memory stream, so a large temporary file is released
// too.
void TZolvMessage::Clear() {
  TZolvMimeEntity::Clear();
  AttachmentCount = 0;
  for (TZolvStrings* L : {&BCC, &CC, &Newsgroups, &Path, &Received, &Recipients, &References, &UserFields})
    L->clear();
  for (std::string* S :
       {&Date, &From, &InReplyTo, &Keywords, &FollowupTo, &Control, &MessageID, &NNTPPostingHost,
        &Organization, &PostingHost, &ReplyTo, &ReturnPath, &Sender, &Subject, &DispositionNotify})
    S->clear();
  Headers.Clear();
  NewMessageStream();
}

void TZolvMessage::NewMessage() {
  Clear();
  NewMessageStream();
}

// ---- Encoding --------------------------------------------------------------------------

void TZolvMessage::EncodeMessage() {
  // Only the direct parts' ContentSize is summed. Over ZolvLargeMessageSize, 5242880 bytes, the
  // text is written to a mapped temporary file instead of memory.
  NewMessageStream();
  std::int64_t Expected = ContentSize;
  for (int I = 0; I < Parts().GetCount(); ++I) Expected += Parts().GetPart(I)->ContentSize;
  if (Expected > ZolvLargeMessageSize) SetMsgData(ZolvNewTempMapStream());
  // A content type alone makes the message MIME, with version "1.0".
  if (!ContentType.empty()) {
    IsMime = true;
    MimeVersion = "1.0";
  }
  TZolvStrings L;
  // The header lines are written in the order of these calls.
  AddHeaderLine("Return-Path: ", L, ReturnPath);
  AddMultiLineHeader("Received: ", L, Received, true, '\t');
  AddListHeader("Path: ", L, Path, true, ",");
  AddListHeader("Newsgroups: ", L, Newsgroups, false, ",");
  AddHeaderLine("Message-ID: ", L, MessageID);
  AddHeaderLine("Disposition-Notification-To: ", L, DispositionNotify);
  AddHeaderLine("Reply-To: ", L, ReplyTo);
  AddHeaderLine("From: ", L, From);
  AddListHeader("To: ", L, Recipients, true, ",");
  // Header text other than ASCII goes in encoded words (RFC 2047), named as the code page
  // the message's text fields hold, whatever charset a body declares.
  auto Text = [](const std::string& S) {
    return ZolvEncodeHeaderText(ZolvHeaderLineSafe(S), ZolvHeaderCharset);
  };
  AddHeaderLine("Subject: ", L, Text(Subject));
  AddHeaderLine("Date: ", L, Date);
  AddHeaderLine("Organization: ", L, Text(Organization));
  AddListHeader("CC: ", L, CC, false, ",");
  AddListHeader("BCC: ", L, BCC, false, ",");
  AddHeaderLine("In-Reply-To: ", L, InReplyTo);
  AddListHeader("References: ", L, References, false, "");
  AddHeaderLine("Sender: ", L, Sender);
  AddHeaderLine("Keywords: ", L, Text(Keywords));
  // "X-Tag:   word" becomes "X-Tag: word", with the value trimmed and encoded if needed; a field
  // without ":" is written as it stands.
  for (const std::string& Field : UserFields) {
    const std::size_t Colon = Field.find(':');
    if (Colon == std::string::npos)
      L.push_back(Field);
    else
      L.push_back(Field.substr(0, Colon + 1) + " " + Text(detail::TrimCtl(Field.substr(Colon + 1))));
  }
  AddHeaderLine("Control: ", L, Control);
  AddHeaderLine("Followup-To: ", L, FollowupTo);
  // Headers not taken into a property are written again: a single-line value as one line, several
  // as one folded header.
  for (int I = 0; I < Headers.GetCount(); ++I) {
    const TZolvHeaderItem& Item = *Headers.GetItem(I);
    if (Item.IsProperty) continue;
    if (Item.Value().size() == 1)
      AddHeaderLine(Item.Name() + ": ", L, Item.Value().front());
    else
      AddMultiLineHeader(Item.Name() + ": ", L, Item.Value(), true, '\t');
  }
  if (IsMime) EncodeMimeHeaders(L);

  // When no header line is written, the encoder stops here, and neither the blank line nor a body
  // is written.
  if (detail::WriteHeaderLines(*FMsgStream, L) == 0) return;
  FMsgStream->WriteLine("");
  if (IsMime) {
    EncodeEntity(*FMsgStream);
  } else if (BodySize() > 0) {
    Body().Seek(0, soFromBeginning);
    while (!Body().AtEndOfStream()) FMsgStream->WriteLine(Body().ReadLine());
  }
  FMsgStream->Flush();
  // The text is rewound so that ReadLine starts at the first header.
  FMsgStream->Seek(0, soFromBeginning);
}

// ---- Decoding --------------------------------------------------------------------------

void TZolvMessage::CheckHeaderType(TZolvHeaderItem& Item, TZolvHeaderTypes Kind) {
  // Each kind fills exactly one target: a text field, a comma-split list, or a list that takes the
  // raw value lines.
  std::string* Text = nullptr;
  TZolvStrings* Commas = nullptr;
  TZolvStrings* Lines = nullptr;
  switch (Kind) {
    case htBCC: Commas = &BCC; break;
    case htCC: Commas = &CC; break;
    case htNewsgroups: Commas = &Newsgroups; break;
    case htTo: Commas = &Recipients; break;
    case htPath: Lines = &Path; break;
    case htReferences: Lines = &References; break;
    case htReceived: Lines = &Received; break;
    case htControl: Text = &Control; break;
    case htDate: Text = &Date; break;
    case htDispositionNotify: Text = &DispositionNotify; break;
    case htFollowUp: Text = &FollowupTo; break;
    case htFrom: Text = &From; break;
    case htInReplyTo: Text = &InReplyTo; break;
    case htKeywords: Text = &Keywords; break;
    case htMessageID: Text = &MessageID; break;
    case htNNTPPostingHost: Text = &NNTPPostingHost; break;
    case htOrganization: Text = &Organization; break;
    case htPostingHost: Text = &PostingHost; break;
    case htReplyTo: Text = &ReplyTo; break;
    case htReturnPath: Text = &ReturnPath; break;
    case htSender: Text = &Sender; break;
    case htSubject: Text = &Subject; break;
    case htUserFields:
      // A one-line value is taken unfolded and decoded from encoded words; a folded one keeps its
      // raw lines, one entry each.
      if (Item.Value().size() == 1 && !Item.Unfolded.empty())
        UserFields.push_back(Item.Name() + ": " + ZolvDecodeHeaderText(Item.Unfolded));
      else
        for (const std::string& V : Item.Value()) UserFields.push_back(Item.Name() + ": " + V);
      break;
    // An X-Zolv item is not flagged, so EncodeMessage writes it again from Headers.
    case htXZolv: return;
  }
  // A one-line value uses its unfolded text, so a fold adds no line break; otherwise the lines are
  // joined with CRLF.
  if (Text) *Text = Item.Value().size() == 1 && !Item.Unfolded.empty() ? Item.Unfolded : JoinedValue(Item);
  // Unstructured text may come in encoded words.
  if (Text == &Subject || Text == &Organization || Text == &Keywords) *Text = ZolvDecodeHeaderText(*Text);
  // A quoted display name may hold a comma: it does not split the list.
  if (Commas) detail::SplitQuoted(JoinedValue(Item), ',', *Commas);
  if (Lines) Lines->insert(Lines->end(), Item.Value().begin(), Item.Value().end());
  // Flagged items are skipped when EncodeMessage writes Headers, so a field is not written twice.
  Item.IsProperty = true;
}

void TZolvMessage::CheckAllHeaders() {
  AttachmentCount = 0;
  for (const TZolvHeaderInfo& Row : ZolvHeaderTable) {
    if (Row.Kind == htXZolv) continue;
    // The "X-" prefix also matches "X-Zolv" headers, so they reach CheckHeaderType as user fields.
    if (Row.Kind == htReceived || Row.Kind == htUserFields) {
      for (int I = 0; I < Headers.GetCount(); ++I)
        if (StartsTextI(Headers.GetItem(I)->Name(), Row.Name)) CheckHeaderType(*Headers.GetItem(I), Row.Kind);
    } else if (const int I = Headers.HasHeader(LookupName(Row.Name)); I >= 0) {
      CheckHeaderType(*Headers.GetItem(I), Row.Kind);
    }
  }
}

void TZolvMessage::DecodeMessage() {
  // Decoding again must not add to a body or parts decoded before.
  ClearBody();
  Parts().Clear();
  TZolvAnsiTextStream& In = *FMsgStream;
  // Flushing first makes the bytes written so far readable from the start.
  FMsgStream->Flush();
  In.Seek(0, soFromBeginning);
  TZolvStrings Block;
  bool First = true;
  while (!In.AtEndOfStream()) {
    std::string Line = In.ReadLine();
    // One blank line before the header is skipped, but only as the very first line; after that,
    // any blank line ends the header block.
    if (Line.empty() && !(First && Block.empty())) break;
    First = false;
    if (!Line.empty()) Block.push_back(std::move(Line));
  }
  // Append is false, so the header collection is rebuilt from this block alone.
  Headers.LoadHeaders(Block, false);
  CheckAllHeaders();
  DecodeMimeHeaders(Block);
  if (IsMime) {
    for (std::string_view Name : MimeHeaderNames)
      for (int I = 0; I < Headers.GetCount(); ++I)
        if (SameTextI(Headers.GetItem(I)->Name(), Name)) Headers.GetItem(I)->IsProperty = true;
    std::string Line;
    // A message whose disposition is "attachment" is decoded as one attachment rather than as
    // lines of a body.
    if (ContentDispositionType == "attachment") {
      DecodeEntityAsAttachment(In, Line);
    } else {
      bool Have = true;
      DecodeEntityLines(In, Line, Have, false, 0);
    }
  } else {
    // The body is every line after the blank line that ends the header, blank ones too.
    int Open = 0;
    while (!In.AtEndOfStream()) {
      const std::string Line = In.ReadLine();
      Body().WriteLine(Line);
      // Open never passes 1, so a "begin" line inside an open uuencoded block is not counted; the
      // next "end" line closes it.
      if (Open == 0 && IsUUBeginLine(Line)) {
        ++AttachmentCount;
        ++Open;
      } else if (AttachmentCount > 0 && Open > 0 && StartsTextI(Line, "end")) {
        --Open;
      }
    }
  }
  // The body is rewound so that readers start at its first line.
  Body().Flush();
  Body().Seek(0, soFromBeginning);
}

// ---- Files and streams -----------------------------------------------------------------

void TZolvMessage::LoadFromFile(const std::string& FilePath) {
  Clear();
  auto File = detail::OpenFileMap(FilePath);
  // Over 5242880 bytes the mapping is released before the file is opened again as a read-only
  // stream.
  if (File->GetSize() > ZolvLargeMessageSize) {
    // A large message is read through the file: the pages of a mapping would count as the
    // process's memory beside the parts decoded from them.
    File.reset();
    SetMsgData(std::make_unique<TFileStream>(FilePath, fmOpenRead));
  } else {
    detail::CopyWhole(*File, *FMsgStream);
    FMsgStream->Flush();
  }
  Swallowing([this] { DecodeMessage(); });
}

// The source is copied from its start; a large one goes to a mapped temporary file rather than
// memory.
void TZolvMessage::LoadFromStream(TStream& Stream) {
  Clear();
  if (Stream.GetSize() > ZolvLargeMessageSize) SetMsgData(ZolvNewTempMapStream());
  detail::CopyWhole(Stream, *FMsgStream);
  FMsgStream->Flush();
  Swallowing([this] { DecodeMessage(); });
}

void TZolvMessage::SaveToFile(const std::string& FilePath) {
  EncodeMessage();
  // fmCreate makes or truncates the file before the encoded text is copied in.
  TFileStream File(FilePath, fmCreate);
  SaveToStream(File);
}

void TZolvMessage::SaveToStream(TStream& Stream) {
  FMsgStream->Flush();
  const std::int64_t Pos = FMsgStream->GetPosition();
  detail::CopyWhole(*FMsgStream, Stream);
  // The read position of the text is restored, so a save does not disturb a caller reading the
  // message.
  FMsgStream->Seek(Pos, soFromBeginning);
}

void TZolvMessage::Assign(TZolvMessage& Source) {
  // Without this guard, NewMessage would empty the source before its text was copied.
  if (&Source == this) return;
  NewMessage();
  Source.SaveToStream(*FMsgStream);
  FMsgStream->Flush();
  Swallowing([this] { DecodeMessage(); });
}

// ---- Text parts and attachments --------------------------------------------------------

TZolvMimeEntity* TZolvMessage::FindTextPart(std::string_view Subtype, bool Create) {
  // With a multipart/alternative part, only that part is searched. A new part, when Create asks
  // for one, is added directly under the message, not under the alternative.
  TZolvMimeEntity* Alternative = FindNestedMimePart("multipart", "alternative", "");
  TZolvMimeEntity* Found = (Alternative ? Alternative : this)->FindNestedMimePart("text", Subtype, "");
  if (Found || !Create) return Found;
  TZolvMimeEntity* Part = NewMimePart();
  Part->ContentType = "text";
  Part->ContentSubtype = Subtype;
  return Part;
}

TZolvMimeEntity* TZolvMessage::GetBodyPlain(bool Create) { return FindTextPart("plain", Create); }

TZolvMimeEntity* TZolvMessage::GetBodyHtml(bool Create) { return FindTextPart("html", Create); }

void TZolvMessage::AttachFile(const std::string& FilePath, std::string_view Name) {
  detail::OpenFileMap(FilePath);  // a file that cannot be read changes nothing
  // This runs only for a message that is not yet multipart and has body text.
  if (!IsMultipart && BodySize() > 0) {
    // The text already in the body becomes the first part: left in the body it would be
    // the multipart preamble, which mail readers do not show.
    const std::string Type = ContentType, Subtype = ContentSubtype;
    const TZolvMimeEncodingMethod Encoding = ContentTransferEncoding;
    TZolvMimeEntity* Text = NewMimePart();
    Text->ContentType = Type.empty() ? "text" : Type;
    Text->ContentSubtype = Type.empty() ? "plain" : Subtype;
    Text->CharSet = CharSet;
    // emUnknown becomes em8Bit, so the moved text is still labelled with an encoding.
    Text->ContentTransferEncoding = Encoding == emUnknown ? em8Bit : Encoding;
    Text->ContentSize = ContentSize;
    MoveBodyTo(*Text);
    // The message is now only a container, so its own charset and encoding are reset.
    CharSet.clear();
    ContentTransferEncoding = emUnknown;
  }
  TZolvMimeEntity* Part = NewMimePart();
  Part->ContentName = Name;
  Part->ContentDispositionType = "attachment";
  const TZolvOnFailure Undo([&] { delete Part; });  // no empty attachment is left behind
  Part->EncodeBodyFile(FilePath);
}

void TZolvMessage::AddDefaultAttachment(const std::string& FilePath) {
  // The attachment is named after the file-name part of the path.
  AttachFile(FilePath, detail::FileNamePart(FilePath));
}

void TZolvMessage::AddDefaultAttachmentAs(const std::string& FilePath, std::string_view AsName) {
  AttachFile(FilePath, AsName);
}

// ---- Form data -------------------------------------------------------------------------

TZolvFormDataEntity::TZolvFormDataEntity(TZolvMimeEntity* Parent) : TZolvMimeEntity(Parent) {
  ContentType = "multipart";
  ContentSubtype = "form-data";
  // Each form entity gets its own boundary when it is built.
  Boundary = GenerateBoundary();
  IsMime = true;
  IsMultipart = true;
}

void TZolvFormDataEntity::AddFormData(std::string_view Name, std::string_view Value) {
  TZolvMimeEntity* Part = NewMimePart();
  Part->ContentType = "text";
  Part->ContentSubtype = "plain";
  Part->ContentName = Name;
  Part->ContentDispositionType = "form-data";
  // WriteLine ends the value with a line break, and Flush makes it part of the body before
  // encoding.
  Part->Body().WriteLine(Value);
  Part->Body().Flush();
}

void TZolvFormDataEntity::AddFile(const std::string& Path, std::string_view Type, std::string_view Subtype,
                                  TZolvMimeEncodingMethod Encoding) {
  // The first file creates one "files" part of subtype "mixed"; every later file is added to that
  // same part.
  if (!FContainer) {
    FContainer = NewMimePart();
    FContainer->ContentName = "files";
    FContainer->ContentDispositionType = "form-data";
    FContainer->ContentSubtype = "mixed";
  }
  const auto File = detail::OpenFileMap(Path);
  TZolvMimeEntity* Part = FContainer->NewMimePart();
  Part->ContentDispositionType = "attachment";
  Part->ContentType = Type;
  Part->ContentSubtype = Subtype;
  Part->ContentTransferEncoding = Encoding;
  // The file is encoded from its mapping, with the path passed as the name.
  Part->EncodeBodyStream(*File, Path);
}

void TZolvFormDataEntity::SaveToStream(TStream& Stream) {
  TZolvAnsiTextStream Out(&Stream);
  // The text stream starts at the target's current position, so the form data is written from
  // there rather than from the start.
  Out.Seek(Stream.GetPosition(), soFromBeginning);
  TZolvStrings HeaderLines;
  EncodeMimeHeaders(HeaderLines);
  detail::WriteHeaderLines(Out, HeaderLines);
  Out.WriteLine("");  // without it the first boundary line would read as a header
  EncodeEntity(Out);
  Out.Flush();
}

}  // namespace zolv
