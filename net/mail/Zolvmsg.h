#pragma once
// Unit Zolvmsg: the mail message model of the network library.
//   header items and their collection, and the header line routines   (ZolvmsgHeaders.cpp)
//   the MIME entity: fields, encoded body, sub-entities, MIME text     (ZolvmsgEntity.cpp)
//   the transfer-encoding codecs of the entity                        (ZolvmsgCodecs.cpp)
//   the message: RFC 822 fields, message text, attachments, form data  (Zolvmsg.cpp)
//
// Text is 8-bit (code page 1250 bytes in std::string); lists of text are TZolvStrings.
// Every header line written is one line: CR and LF inside a value never start a new header.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Rtl.h"
#include "net/foundation/Zolvstrms.h"
#include "net/foundation/Zolvutils.h"
#include "net/mail/ZolvmsgConst.h"

namespace zolv {

// ---- Header items and collection -------------------------------------------------------

class TZolvHeaderCollection;

class TZolvHeaderItem : public TObject {
 public:
  explicit TZolvHeaderItem(TZolvHeaderCollection* Collection) : FCollection(Collection) {}

  TZolvHeaderCollection* GetCollection() const { return FCollection; }
  const std::string& Name() const { return FName; }
  const std::string& NameL() const { return FNameL; }  // Name with A-Z lowered
  void SetName(std::string_view Value);
  const TZolvStrings& Value() const { return FValue; }
  TZolvStrings& Value() { return FValue; }
  void SetValue(const TZolvStrings& Value) {
    FValue = Value;
    Unfolded.clear();
  }

  // Taken over into a message property; the encoder does not write it again.
  bool IsProperty = false;
  // The value unfolded as RFC 5322 unfolds it (line breaks out, the blanks kept), trimmed:
  // what text fields are read from, so that folding changes no text.
  std::string Unfolded;

 private:
  TZolvHeaderCollection* FCollection;
  std::string FName;
  std::string FNameL;
  TZolvStrings FValue;
};

// Items in insertion order; names may repeat.
class TZolvHeaderCollection : public TObject {
 public:
  explicit TZolvHeaderCollection(TObject* Owner = nullptr) : FOwner(Owner) {}

  TObject* GetOwner() const { return FOwner; }
  int GetCount() const { return int(FItems.size()); }
  TZolvHeaderItem* Add();
  TZolvHeaderItem* GetItem(int Index) const;             // null out of range
  void SetItem(int Index, const TZolvHeaderItem& Item);  // copies name, value and flag
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  void Assign(const TZolvHeaderCollection& Source);

  // Index of the first item named so (ASCII case ignored), or -1.
  int HasHeader(std::string_view Name) const;
  // Clears List, then copies the first such item's value lines into it.
  void HeaderByName(std::string_view Name, TZolvStrings& List) const;
  // Parses raw header lines (folded lines become one value line with TABs at the folds).
  void LoadHeaders(const TZolvStrings& Lines, bool Append);

 private:
  TObject* FOwner;
  std::vector<std::unique_ptr<TZolvHeaderItem>> FItems;
};

// The non-empty pieces of Text between separators, trimmed, added to List (not cleared).
void SplitAtChar(std::string_view Text, char Separator, TZolvStrings& List);
// The value of the first entry that starts with Name (for example "boundary=", case
// ignored); a quoted value is unquoted (backslash pairs undone), other quotes are removed.
void GetParamValue(std::string_view Name, const TZolvStrings& List, std::string& Value);
// The value of the first line that starts with Prefix (case ignored) with its continuation
// lines appended as they stand.
void GetUnfoldedHeader(std::string_view Prefix, const TZolvStrings& Lines, std::string& Value);
void AddHeaderLine(std::string_view Prefix, TZolvStrings& List, std::string_view Value);
// One header of items: joined by Separator, folded (a TAB-led line) after each item when
// FoldEach, otherwise only before an item that would take the line past 1000 characters.
void AddListHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items, bool FoldEach,
                   std::string_view Separator);
// One header per item; with Split, folded at each Ch (the next line begins with Ch).
void AddMultiLineHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items, bool Split,
                        char Ch);
// A header line made safe to write: each run of CR and LF becomes one blank.
std::string ZolvHeaderLineSafe(std::string_view Line);
// Folds a header line before blanks so that its lines stay within 78 octets where a blank
// allows it, and within 998 wherever one does (RFC 5322 2.1.1); adds the lines to List.
void ZolvFoldHeaderLine(std::string_view Line, TZolvStrings& List);
// Header text as RFC 2047 encoded words in Charset when it holds bytes above 126, control
// characters, "=?" or a word too long to fold; otherwise unchanged.
std::string ZolvEncodeHeaderText(std::string_view Text, std::string_view Charset);
// Encoded words of a code-page 1250 compatible charset (windows-1250, us-ascii) decoded;
// other text, and words of other charsets, as written.
std::string ZolvDecodeHeaderText(std::string_view Text);
// The charset of the text fields of a message (the system's code page), as encoded words
// name it.
inline constexpr std::string_view ZolvHeaderCharset = "windows-1250";

// ---- MIME entity -----------------------------------------------------------------------

enum TZolvMimeEncodingMethod : std::uint8_t {
  em7Bit,
  em8Bit,
  emBase64,
  emBinary,
  emBinHex,
  emQuoted,
  emUUEncode,
  emUnknown
};

// The Content-Transfer-Encoding word of a method (empty for emUnknown), and back (case
// ignored; any other word is emUnknown).
std::string_view EncodingToWord(TZolvMimeEncodingMethod Method);
TZolvMimeEncodingMethod WordToEncoding(std::string_view Word);

using TZolvCodingProgressEvent = std::function<void(TObject* Sender, std::uint8_t Progress, bool& Abort)>;

inline constexpr std::int64_t ZolvLargeBodyThreshold = 5242881;  // a source over 5 MiB
inline constexpr std::int64_t ZolvLargeMessageSize = 5242880;
inline constexpr std::string_view ZolvBoundaryPrefix = "_NextPart_";

// "_NextPart_" and three groups of 8 and one of 4 upper-case hex digits, joined by "-".
std::string GenerateBoundary();

class TZolvMimeEntity;

// The sub-entities of an entity, which it owns.
class TZolvMimeParts : public TObject {
 public:
  ~TZolvMimeParts() override { Clear(); }
  void Add(TZolvMimeEntity* Part);
  void Remove(TZolvMimeEntity* Part);  // takes it out without freeing it
  int IndexOf(const TZolvMimeEntity* Part) const;
  int GetCount() const { return int(FList.size()); }
  TZolvMimeEntity* GetPart(int Index) const;  // null out of range
  void Delete(int Index);                     // frees the part
  void Clear();                               // from the last to the first

 private:
  std::vector<TZolvMimeEntity*> FList;
};

class TZolvMimeEntity : public TPersistent {
 public:
  explicit TZolvMimeEntity(TZolvMimeEntity* Parent = nullptr);
  ~TZolvMimeEntity() override;

  virtual void Clear();
  void ClearBody();
  // The body goes to a new memory-mapped "ZV_" temporary file, deleted with the body.
  virtual void ClearBodyLargeAttach(std::int64_t Size);

  // Fill the body, encoded by ContentTransferEncoding, from a whole source.
  void EncodeBodyStrings(const TZolvStrings& Lines, std::string_view Name);
  void EncodeBodyStream(TStream& Source, std::string_view Name);
  void EncodeBodyFile(const std::string& FileName);
  // Decode the body into a target; an empty body leaves the target untouched.
  void ExtractBodyStream(TStream& Target);
  void ExtractBodyStrings(TZolvStrings& Lines);
  void ExtractBodyFile(const std::string& FileName);

  void EncodeMimeHeaders(TZolvStrings& List) const;
  void EncodeEntity(TZolvAnsiTextStream& Out);
  void DecodeMimeHeaders(const TZolvStrings& List);
  // Reads the entity from the line after Line; Line returns the first line not consumed
  // (empty at the end of the input).
  void DecodeEntity(TZolvAnsiTextStream& In, std::string& Line);
  void DecodeEntityAsAttachment(TZolvAnsiTextStream& In, std::string& Line);
  void ReadBody(TZolvAnsiTextStream& In, const std::string& Line);

  TZolvMimeEntity* NewMimePart();
  // Hands the body over to Target as it stands; this entity keeps an empty one.
  void MoveBodyTo(TZolvMimeEntity& Target);
  TZolvMimeEntity* GetMimePart(std::string_view Type, std::string_view Subtype, std::string_view ContentID,
                               bool Create);
  TZolvMimeEntity* FindNestedMimePart(std::string_view Type, std::string_view Subtype,
                                      std::string_view ContentID);

  void DoOnCodingProgress(std::int64_t Done, std::int64_t Total, bool& Abort);

  // Codecs: encoders read the whole source from its start and write the body; decoders
  // read the body from its start and write the target.
  void Encode8Bit(TStream& Source);
  void EncodeBase64(TStream& Source);
  void EncodeQuoted(TStream& Source);
  void EncodeUUEncode(TStream& Source, std::string_view Name);
  void EncodeBinHex(TStream& Source, std::string_view Name);
  void Decode8Bit(TStream& Target);
  void DecodeBase64(TStream& Target);
  void DecodeQuoted(TStream& Target);
  void DecodeUUEncode(TStream& Target);
  void DecodeBinHex(TStream& Target);
  void OctetStreamToHextetStream(TStream& Source, TZolvAnsiTextStream& Out, char Delimiter, char Pad,
                                 std::string_view Alphabet);

  TZolvMimeParts& Parts() { return FParts; }
  const TZolvMimeParts& Parts() const { return FParts; }
  TZolvMimeEntity* GetParent() const { return FParent; }
  TZolvAnsiTextStream& Body() { return *FBody; }
  // The stream under the body (a memory stream, or a mapped temporary file).
  TStream& BodyData() { return *FBodyData; }
  std::int64_t BodySize();

  std::string ParentBoundary;
  std::string ContentName;
  std::string Boundary;
  std::string CharSet;
  std::string ContentDescription;
  std::string ContentDispositionType;
  std::string ContentID;
  std::string ContentSubtype;
  std::string ContentType;
  std::string CreationDate;
  TZolvMimeEncodingMethod ContentTransferEncoding = em7Bit;
  std::string FileName;
  bool IsMime = false;
  bool IsMultipart = false;
  std::string ModificationDate;
  std::string MimeVersion;
  TZolvCodingProgressEvent OnCodingProgress;
  std::int64_t ContentSize = 0;
  std::string ReadDate;
  std::string RelatedType, RelatedSubtype;
  std::string RelatedStart;
  std::string RelatedStartInfo;
  std::int32_t AttachmentCount = 0;

 protected:
  // Decodes from the line after Line. Have says whether Line holds a line (false at the
  // end of the input). ReadHeaders: a header block may open the entity.
  void DecodeEntityLines(TZolvAnsiTextStream& In, std::string& Line, bool& Have, bool ReadHeaders, int Depth);
  void ReplaceBodyData(std::unique_ptr<TStream> Data);

 private:
  std::uint8_t FProgress = 0;
  std::uint8_t FLastProgress = 0;
  TZolvMimeParts FParts;
  TZolvMimeEntity* FParent;
  std::unique_ptr<TStream> FBodyData;
  std::unique_ptr<TZolvAnsiTextStream> FBody;
};

// A new memory-mapped stream over a fresh "ZV_" file in the temporary folder, open for
// writing and deleted when freed.
std::unique_ptr<TZolvMemMapStream> ZolvNewTempMapStream();

// CRC-16 of BinHex (CCITT 0x1021, initial 0, no final XOR).
void UpdateCrc16(std::uint8_t Byte, std::uint16_t& Crc);
// The CRC of the bytes From..To-1 of Stream, augmented with two zero bytes, its two bytes
// swapped (so a little-endian write stores it big-endian). Offsets beyond the stream raise
// SBadOffset.
std::uint16_t StreamCrc16(TStream& Stream, std::int64_t From, std::int64_t To);
std::uint32_t SwapLong(std::uint32_t Value);

// ---- Message ---------------------------------------------------------------------------

enum TZolvHeaderTypes : std::uint8_t {
  htBCC,
  htCC,
  htControl,
  htDate,
  htDispositionNotify,
  htFollowUp,
  htFrom,
  htInReplyTo,
  htKeywords,
  htMessageID,
  htNewsgroups,
  htNNTPPostingHost,
  htOrganization,
  htPath,
  htPostingHost,
  htReceived,
  htReferences,
  htReplyTo,
  htReturnPath,
  htSender,
  htSubject,
  htTo,
  htUserFields,
  htXZolv
};

struct TZolvHeaderInfo {
  TZolvHeaderTypes Kind;
  std::string_view Name;
};
extern const TZolvHeaderInfo ZolvHeaderTable[24];

class TZolvMessage : public TZolvMimeEntity {
 public:
  TZolvMessage();
  ~TZolvMessage() override;

  void Clear() override;
  void NewMessage();
  void NewMessageStream();
  virtual void EncodeMessage();
  virtual void DecodeMessage();

  // Decoding failures are swallowed: the fields keep what was decoded before them.
  void LoadFromFile(const std::string& FilePath);
  void LoadFromStream(TStream& Stream);
  void SaveToFile(const std::string& FilePath);  // encodes first
  void SaveToStream(TStream& Stream);            // the message text as it stands
  void Assign(TZolvMessage& Source);             // the source's text, decoded again

  TZolvAnsiTextStream& MsgStream() { return *FMsgStream; }
  std::int64_t GetPosition() { return FMsgStream->GetPosition(); }
  void SetPosition(std::int64_t Pos) { FMsgStream->Seek(Pos, soFromBeginning); }
  std::int64_t GetSize();
  std::string ReadLine() { return FMsgStream->ReadLine(); }
  std::string ReadLineCRLF() { return FMsgStream->ReadLine() + "\r\n"; }
  void WriteLine(std::string_view Text) { FMsgStream->WriteLine(Text); }
  bool AtEndOfStream() { return FMsgStream->AtEndOfStream(); }

  TZolvMimeEntity* GetBodyPlain(bool Create);
  TZolvMimeEntity* GetBodyHtml(bool Create);
  void AddDefaultAttachment(const std::string& FilePath);
  void AddDefaultAttachmentAs(const std::string& FilePath, std::string_view AsName);

  void CheckAllHeaders();
  void CheckHeaderType(TZolvHeaderItem& Item, TZolvHeaderTypes Kind);

  TZolvStrings& MailTo() { return Recipients; }

  TZolvStrings BCC;
  TZolvStrings CC;
  std::string Date;
  std::string From;
  std::string InReplyTo;
  std::string Keywords;
  std::string FollowupTo;
  std::string Control;
  std::string MessageID;
  TZolvStrings Newsgroups;
  std::string NNTPPostingHost;
  std::string Organization;
  TZolvStrings Path;
  std::string PostingHost;
  TZolvStrings Received;
  TZolvStrings Recipients;
  TZolvStrings References;
  std::string ReplyTo;
  std::string ReturnPath;
  std::string Sender;
  std::string Subject;
  TZolvStrings UserFields;
  TZolvHeaderCollection Headers{this};
  std::string DispositionNotify;

 private:
  TZolvMimeEntity* FindTextPart(std::string_view Subtype, bool Create);
  void AttachFile(const std::string& FilePath, std::string_view ContentName);
  void SetMsgData(std::unique_ptr<TStream> Data);

  std::unique_ptr<TStream> FMsgData;
  std::unique_ptr<TZolvAnsiTextStream> FMsgStream;
};

class TZolvMailMessage : public TZolvMessage {};
class TZolvNewsArticle : public TZolvMessage {};

// A multipart/form-data body.
class TZolvFormDataEntity : public TZolvMimeEntity {
 public:
  explicit TZolvFormDataEntity(TZolvMimeEntity* Parent = nullptr);
  void AddFormData(std::string_view Name, std::string_view Value);
  void AddFile(const std::string& FileName, std::string_view ContentType, std::string_view ContentSubtype,
               TZolvMimeEncodingMethod Encoding);
  void SaveToStream(TStream& Stream);

 private:
  TZolvMimeEntity* FContainer = nullptr;
};

// The base64 of the whole text on one line, "=" filled.
std::string ZolvBase64EncodeString(std::string_view Text);

}  // namespace zolv
