// The client library: the C interface of tarvel_shm.h over the server's own record code.
//
// Every entry point runs its body through Guard, so no C++ exception reaches a C caller: an
// allocation failure or any other exception becomes TARVEL_SHM_ERR_SYSTEM with its message.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/monotonic_clock.h"
#include "shm/extended.h"
#include "shm/field_catalog.h"
#include "shm/field_listing.h"
#include "shm/link_status_record.h"
#include "shm/seek_position.h"
#include "shm/shared_data.h"
#include "shm/stage_data.h"
#include "shm/stage_owner_liveness.h"
#include "tarvel_shm.h"

using tarvel::base::Status;
namespace shm = tarvel::shm;

// The C header's description of the link-status record is the server's layout.
static_assert(TARVEL_SHM_LINK_STATUS_SIZE == tarvel::shm::kLinkStatusSize);
static_assert(TARVEL_SHM_LINK_STATUS_MAGIC == tarvel::shm::kLinkStatusMagic);
static_assert(TARVEL_SHM_LINK_STATUS_VERSION == tarvel::shm::kLinkStatusVersion);
static_assert(TARVEL_SHM_LINK_STATUS_UNITS == tarvel::shm::kLinkStatusUnits);
// Compared as string_view, so the check is on the characters rather than on two pointers.
static_assert(std::string_view(TARVEL_SHM_LINK_STATUS_RECORD) == tarvel::shm::kLinkStatusRecord);

// Handle for the link-status record: it owns the reader and keeps the message of its latest failed
// call for tarvel_shm_link_last_error. The link readers clear that message on success.
struct tarvel_shm_link {
  std::unique_ptr<tarvel::shm::TLinkStatusReader> reader;
  std::string lastError;
};

// Handle for one of the named records. Calls that end in Done overwrite lastError, so it describes
// only the latest such call.
struct tarvel_shm {
  std::string record;
  std::string lastError;
  std::unique_ptr<shm::TOrvoSharedData> data;         // a TOrvoStageData for the stage record
  std::unique_ptr<shm::StageOwnerLiveness> liveness;  // stage record only
  std::int32_t ownedId = 0;  // the owner ID this handle acquired, 0 when none
};

namespace {

// Open failures have no handle to carry their message, so the message is kept per thread. Each
// open call clears it first, and the next open on the same thread replaces the text that
// tarvel_shm_open_error points at.
thread_local std::string openError;

// kOutOfRange and kTruncated both become TARVEL_SHM_ERR_RANGE, and any code not listed falls
// through to TARVEL_SHM_ERR_SYSTEM.
int CodeOf(const Status& st) {
  switch (st.code()) {
    case Status::Code::kOk:
      return TARVEL_SHM_OK;
    case Status::Code::kTimeout:
      return TARVEL_SHM_ERR_TIMEOUT;
    case Status::Code::kOutOfRange:
    case Status::Code::kTruncated:
      return TARVEL_SHM_ERR_RANGE;
    case Status::Code::kNotFound:
      return TARVEL_SHM_ERR_NOTFOUND;
    case Status::Code::kInvalidArgument:
      return TARVEL_SHM_ERR_ARG;
    case Status::Code::kUnavailable:
      return TARVEL_SHM_ERR_BUSY;
    case Status::Code::kCorrupt:
      return TARVEL_SHM_ERR_UNFIT;
    default:
      return TARVEL_SHM_ERR_SYSTEM;
  }
}

// Common exit for handle calls: a success empties the message and a failure stores the Status
// text, then the code is mapped by CodeOf.
int Done(tarvel_shm* h, const Status& st) {
  h->lastError = st.ok() ? std::string() : st.message();
  return CodeOf(st);
}

// With no handle there is nowhere to store the text, so only the code is returned.
int BadArgument(tarvel_shm* h, const char* what) {
  return h ? Done(h, Status::InvalidArgument(what)) : TARVEL_SHM_ERR_ARG;
}

// Runs `body`; an exception becomes an error code (and the handle's message when there is one).
// `H` is either handle type (a record or the link-status record).
template <typename H, typename F>
int Guard(H* h, F&& body) noexcept {
  // Storing the message can itself throw on allocation, so each store sits in its own try. A
  // second failure there is swallowed, and only the returned code reports it.
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      if (h) h->lastError = e.what();
    } catch (...) {
    }
  } catch (...) {
    try {
      if (h) h->lastError = "unexpected failure";
    } catch (...) {
    }
  }
  // Reached only after a caught exception, since a normal body returns from inside the try.
  return TARVEL_SHM_ERR_SYSTEM;
}

// Field codes are narrowed to uint8_t below, so values outside 0..255 are refused rather than
// wrapped; 256 would otherwise become code 0.
bool ValidCode(int code) {
  return code >= 0 && code <= 255;
}

// An exact, case-sensitive match against the server's record names.
bool KnownRecord(const std::string& r) {
  for (std::string_view k : shm::kRecordNames)
    if (r == k) return true;
  return false;
}

// The log callback captures the raw handle pointer. Section objects built with these options are
// owned by h, or in the create path by a local that ends before open returns.
shm::RecordOptions Options(tarvel_shm* h, const char* suffix) {
  shm::RecordOptions o;
  if (suffix) o.nameSuffix = suffix;
  // The library prints nothing; the last message is kept for tarvel_shm_last_error.
  o.log = [h](const std::string& m) { h->lastError = m; };
  return o;
}

// Reads into a zeroed temporary and copies to *v only on success, so a failed read leaves the
// caller's variable untouched. Each caller pairs T with the ValueType of matching width.
template <typename T>
int ReadTyped(tarvel_shm* h, int code, int index, T* v, shm::ValueType type) {
  return Guard(h, [&] {
    if (!h || !v || !ValidCode(code)) return BadArgument(h, "bad argument");
    T tmp{};
    const Status st = h->data->ReadValue(static_cast<std::uint8_t>(code), index, type, &tmp);
    if (st.ok()) *v = tmp;
    return Done(h, st);
  });
}

// v is a by-value copy, so WriteValue gets an address that stays valid for the whole call.
template <typename T>
int WriteTyped(tarvel_shm* h, int code, int index, T v, shm::ValueType type) {
  return Guard(h, [&] {
    if (!h || !ValidCode(code)) return BadArgument(h, "bad argument");
    return Done(h, h->data->WriteValue(static_cast<std::uint8_t>(code), index, &v, type));
  });
}

// A block of n bytes at (code, index) must lie inside the section; checked before any copy.
Status CheckBlock(tarvel_shm* h, int code, int index, size_t n) {
  // Written as n > size - off rather than off + n > size so a huge n cannot overflow. For example,
  // size 4096, off 4000 and n 200 fails because 200 > 96; an offset equal to size passes only with
  // n 0.
  const auto off = shm::TSeekPosition::Offset(static_cast<std::uint8_t>(code), index);
  const size_t size = h->data->Memory().size();
  if (!off || *off > size || n > size - *off) {
    return Status::OutOfRange("field code " + std::to_string(code) + " index " +
                              std::to_string(index) + ": " + std::to_string(n) +
                              " bytes do not fit the " + std::to_string(size) + "-byte section");
  }
  return Status::Ok();
}

// The name points into static storage, so the caller may keep it after the call.
void Fill(const shm::FieldInfo& f, tarvel_shm_field* out) {
  // Catalogue names are string literals, so data() is NUL-terminated.
  out->name = f.name.data();
  out->code = f.code;
  out->index = f.index;
  out->count = f.count;
  out->type = static_cast<int>(f.type);
  out->width = f.width;
  out->is_text = f.text ? 1 : 0;
}

// Only the stage record is built as TOrvoStageData in tarvel_shm_open. The cast therefore yields
// null for every other record, and the stage-owner calls then report InvalidArgument.
shm::TOrvoStageData* StageOf(tarvel_shm* h) {
  return dynamic_cast<shm::TOrvoStageData*>(h->data.get());
}

}  // namespace

extern "C" {

int tarvel_shm_version(void) {
  return TARVEL_SHM_VERSION;
}

// Computed once per process. If the first computation throws, 0 is returned and the static stays
// uninitialised, so the next call tries again.
uint32_t tarvel_shm_layout_id(void) {
  try {
    static const std::uint32_t id = shm::LayoutId();
    return id;
  } catch (...) {
    return 0;
  }
}

const char* tarvel_shm_open_error(void) {
  return openError.c_str();
}

// h stays under unique_ptr and is released into *out only after every check and the open succeed.
// Any early return or exception frees it and leaves *out unset; Guard gets nullptr, so messages go
// to openError.
int tarvel_shm_open(const char* record, const char* suffix, int flags, tarvel_shm** out) {
  return Guard<tarvel_shm>(nullptr, [&] {
    openError.clear();
    // Stores the reason in this thread's openError and passes the code through.
    auto fail = [](int rc, std::string why) {
      openError = std::move(why);
      return rc;
    };
    if (!record || !out) return fail(TARVEL_SHM_ERR_ARG, "record name or result pointer is NULL");
    auto h = std::make_unique<tarvel_shm>();
    h->record = record;
    if (!KnownRecord(h->record))
      return fail(TARVEL_SHM_ERR_ARG, "\"" + h->record + "\" is not one of the five records");
    // Any bit besides TARVEL_SHM_CREATE is refused, so unknown flags fail instead of being
    // ignored.
    if (flags & ~TARVEL_SHM_CREATE) return fail(TARVEL_SHM_ERR_ARG, "unknown open flags");
    if (flags & TARVEL_SHM_CREATE) {
      // Creating makes the section and its mutex exist; no record is initialised here (that is
      // the server's creation step), and nothing is unlinked when the creator goes.
      shm::TOrvoSharedData creator(h->record, true, Options(h.get(), suffix));
      // The creator is destroyed at the end of this block. The handle then opens the section again
      // without create, exactly as a plain open does.
      if (!creator.IsOpen())
        return fail(CodeOf(creator.OpenStatus()), creator.OpenStatus().message());
    }
    // The stage record gets its subclass plus a liveness lock named after the section; section
    // name X gives "/X_OWNER".
    if (h->record == shm::kStageRecord) {
      auto stage = std::make_unique<shm::TOrvoStageData>(false, Options(h.get(), suffix));
      h->liveness =
          std::make_unique<shm::StageOwnerLiveness>("/" + stage->SectionName() + "_OWNER");
      h->data = std::move(stage);
    } else {
      h->data = std::make_unique<shm::TOrvoSharedData>(h->record, false, Options(h.get(), suffix));
    }
    // Open failure is read from IsOpen, and both code and text come from OpenStatus.
    if (!h->data->IsOpen())
      return fail(CodeOf(h->data->OpenStatus()), h->data->OpenStatus().message());
    // Messages logged during a successful open went into lastError through Options, so they are
    // cleared before the handle is returned.
    h->lastError.clear();
    *out = h.release();
    return TARVEL_SHM_OK;
  });
}

// Deleting a null pointer does nothing, so closing NULL is allowed.
void tarvel_shm_close(tarvel_shm* h) {
  try {
    delete h;
  } catch (...) {
  }
}

const char* tarvel_shm_section_name(const tarvel_shm* h) {
  return h ? h->data->SectionName().c_str() : "";
}
size_t tarvel_shm_size(const tarvel_shm* h) {
  return h ? h->data->Memory().size() : 0;
}
const char* tarvel_shm_last_error(const tarvel_shm* h) {
  return h ? h->lastError.c_str() : "";
}
void tarvel_shm_set_timeout(tarvel_shm* h, int timeout_ms) {
  // Negative timeouts are clamped to 0 before reaching the section's mutex.
  if (h) h->data->Mutex().SetTimeoutMs(timeout_ms < 0 ? 0 : timeout_ms);
}

// Needs no handle, because the offset depends only on code and index. It returns -1 for a code
// outside 0..255 or when TSeekPosition yields no offset.
long tarvel_shm_offset(int code, int index) {
  if (!ValidCode(code)) return -1;
  const auto off = shm::TSeekPosition::Offset(static_cast<std::uint8_t>(code), index);
  return off ? static_cast<long>(*off) : -1;
}

int tarvel_shm_read(tarvel_shm* h, int code, int index, void* dst, size_t n) {
  return Guard(h, [&] {
    // A NULL buffer is accepted only with n 0, which makes a zero-length read valid.
    if (!h || (!dst && n) || !ValidCode(code)) return BadArgument(h, "bad argument");
    // The bounds check runs before ReadBlock, so an oversized block reports RANGE with the sizes
    // in the message and nothing is copied.
    const Status fits = CheckBlock(h, code, index, n);
    if (!fits.ok()) return Done(h, fits);
    return Done(h, h->data->ReadBlock(static_cast<std::uint8_t>(code), index,
                                      std::span<std::uint8_t>(static_cast<std::uint8_t*>(dst), n)));
  });
}

int tarvel_shm_write(tarvel_shm* h, int code, int index, const void* src, size_t n) {
  return Guard(h, [&] {
    // Same argument and bounds rules as tarvel_shm_read, applied before any byte is written.
    if (!h || (!src && n) || !ValidCode(code)) return BadArgument(h, "bad argument");
    const Status fits = CheckBlock(h, code, index, n);
    if (!fits.ok()) return Done(h, fits);
    return Done(h, h->data->WriteBlock(
                       static_cast<std::uint8_t>(code), index,
                       std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(src), n)));
  });
}

int tarvel_shm_read_u8(tarvel_shm* h, int c, int i, uint8_t* v) {
  return ReadTyped(h, c, i, v, shm::ValueType::kByte);
}
int tarvel_shm_read_i16(tarvel_shm* h, int c, int i, int16_t* v) {
  return ReadTyped(h, c, i, v, shm::ValueType::kInt16);
}
int tarvel_shm_read_i32(tarvel_shm* h, int c, int i, int32_t* v) {
  return ReadTyped(h, c, i, v, shm::ValueType::kInt32);
}
int tarvel_shm_read_f64(tarvel_shm* h, int c, int i, double* v) {
  return ReadTyped(h, c, i, v, shm::ValueType::kDouble);
}
// v is checked here because ReadTyped only sees the address of raw. The 10 bytes are decoded to a
// double only when the read succeeded.
int tarvel_shm_read_ext(tarvel_shm* h, int c, int i, double* v) {
  if (!v) return BadArgument(h, "bad argument");
  shm::ExtendedBytes raw{};
  const int rc = ReadTyped(h, c, i, &raw, shm::ValueType::kExtended);
  if (rc == TARVEL_SHM_OK) *v = shm::DecodeExtended(raw);
  return rc;
}
int tarvel_shm_write_u8(tarvel_shm* h, int c, int i, uint8_t v) {
  return WriteTyped(h, c, i, v, shm::ValueType::kByte);
}
int tarvel_shm_write_i16(tarvel_shm* h, int c, int i, int16_t v) {
  return WriteTyped(h, c, i, v, shm::ValueType::kInt16);
}
int tarvel_shm_write_i32(tarvel_shm* h, int c, int i, int32_t v) {
  return WriteTyped(h, c, i, v, shm::ValueType::kInt32);
}
int tarvel_shm_write_f64(tarvel_shm* h, int c, int i, double v) {
  return WriteTyped(h, c, i, v, shm::ValueType::kDouble);
}
int tarvel_shm_write_ext(tarvel_shm* h, int c, int i, double v) {
  // The double is encoded to its 10-byte form before the call; a NULL handle is still caught
  // inside WriteTyped.
  return WriteTyped(h, c, i, shm::EncodeExtended(v), shm::ValueType::kExtended);
}

// Runs fn while the record lock is held and hands it the held bytes. A locking failure takes
// precedence over the callback's result.
int tarvel_shm_access(tarvel_shm* h, tarvel_shm_access_fn fn, void* context) {
  return Guard(h, [&] {
    if (!h || !fn) return BadArgument(h, "no access function");
    int result = TARVEL_SHM_OK;
    const Status st = h->data->Locked([&](shm::HeldRecord& held) {
      result = fn(held.bytes().data(), held.bytes().size(), context);
      return true;
    });
    if (!st.ok()) return Done(h, st);
    // fn's return value is passed back untranslated, and lastError is left empty even when that
    // value is nonzero.
    h->lastError.clear();
    return result;
  });
}

// Claims stage ownership, letting AcquireStageOwner take over from the recorded owner only when
// that owner is shown to be gone. TryHold succeeds only while no live owner holds the liveness
// lock, and CoveredId names the ID that owner covered.
int tarvel_shm_acquire_stage_owner(tarvel_shm* h, const char* name, int32_t* id) {
  return Guard(h, [&] {
    if (!h || !name || !id) return BadArgument(h, "bad argument");
    auto* stage = StageOf(h);
    if (!stage) return Done(h, Status::InvalidArgument("not an OrvoStageData handle"));
    // Holding the liveness lock means no live library owner exists; the record then tells
    // whether the ID it names is the one that owner covered.
    auto held = h->liveness->TryHold();
    if (!held.ok()) return Done(h, held.status());
    // Called with the ID the record currently names. It is true only if this handle got the lock
    // and the covered ID matches; record 7 with covered 7 means owner 7 left without releasing.
    auto gone = [&](std::int32_t current) {
      if (!*held) return false;
      const auto covered = h->liveness->CoveredId();
      return covered.ok() && *covered == current;
    };
    // Records the new ID under the lock at the moment of acquisition, when this handle holds it.
    auto acquired = [&](std::int32_t newId) {
      if (*held) (void)h->liveness->Cover(newId);
    };
    auto r = stage->AcquireStageOwner(name, gone, acquired);
    // Only a positive result is a granted ID. A result of 0 or below is still written to *id but
    // leaves ownedId alone.
    if (r.ok() && *r > 0) {
      h->ownedId = *r;
      // Another owner was releasing as this one came: cover the new ID now that the lock is free.
      if (!*held) {
        auto late = h->liveness->TryHold();
        if (late.ok() && *late) (void)h->liveness->Cover(*r);
      }
    } else if (*held && h->ownedId == 0) {
      h->liveness->Drop();
    }
    // *id is written for every successful call, including a result of 0.
    if (r.ok()) *id = *r;
    return Done(h, r.ok() ? Status::Ok() : r.status());
  });
}

// Clears ownership and drops the liveness lock only when the released ID is the one this handle
// acquired; releasing any other ID leaves this handle's cover in place.
int tarvel_shm_release_stage_owner(tarvel_shm* h, int32_t id) {
  return Guard(h, [&] {
    // No handle means no message slot, so only the code is returned.
    if (!h) return TARVEL_SHM_ERR_ARG;
    auto* stage = StageOf(h);
    if (!stage) return Done(h, Status::InvalidArgument("not an OrvoStageData handle"));
    const Status st = stage->ReleaseStageOwner(id);
    if (st.ok() && id == h->ownedId) {
      h->ownedId = 0;
      h->liveness->Drop();
    }
    return Done(h, st);
  });
}

int tarvel_shm_stage_owner_name(tarvel_shm* h, char* buf, size_t size) {
  return Guard(h, [&] {
    if (!h || !buf || size == 0) return BadArgument(h, "bad argument");
    auto* stage = StageOf(h);
    if (!stage) return Done(h, Status::InvalidArgument("not an OrvoStageData handle"));
    auto r = stage->GetStageOwnerName();
    if (!r.ok()) return Done(h, r.status());
    // Copies at most size - 1 bytes and always terminates. With size 8 and a 12-character name, 7
    // characters and a NUL are written and OK is returned.
    const size_t n = r->size() < size - 1 ? r->size() : size - 1;
    std::memcpy(buf, r->data(), n);
    buf[n] = '\0';
    return Done(h, Status::Ok());
  });
}

void tarvel_shm_ext_encode(double v, unsigned char out[10]) {
  if (!out) return;
  // The fixed-extent span makes the copy exactly kExtendedSize bytes.
  shm::EncodeExtended(v, std::span<std::uint8_t, shm::kExtendedSize>(out, shm::kExtendedSize));
}

double tarvel_shm_ext_decode(const unsigned char in[10]) {
  if (!in) return 0.0;
  return shm::DecodeExtended(
      std::span<const std::uint8_t, shm::kExtendedSize>(in, shm::kExtendedSize));
}

// Indexes 0..n-1 give names and anything else gives NULL, so a loop can stop at the first NULL.
const char* tarvel_shm_record_at(int i) {
  constexpr int n = static_cast<int>(std::size(shm::kRecordNames));
  // Record names are string literals, so data() is NUL-terminated.
  return i >= 0 && i < n ? shm::kRecordNames[i].data() : nullptr;
}

// Comes from the static catalogue; no section is opened, and a NULL record counts 0.
int tarvel_shm_field_count(const char* record) {
  return record ? static_cast<int>(shm::FieldsOf(record).size()) : 0;
}

int tarvel_shm_field_at(const char* record, int i, tarvel_shm_field* out) {
  if (!record || !out) return TARVEL_SHM_ERR_ARG;
  const auto fields = shm::FieldsOf(record);
  if (i < 0 || static_cast<size_t>(i) >= fields.size()) return TARVEL_SHM_ERR_RANGE;
  Fill(fields[static_cast<size_t>(i)], out);
  return TARVEL_SHM_OK;
}

// Returns NULL for an out-of-range field or element index and for an element whose name is empty.
const char* tarvel_shm_element_name(const char* record, int i, int k) {
  if (!record) return nullptr;
  const auto fields = shm::FieldsOf(record);
  if (i < 0 || static_cast<size_t>(i) >= fields.size()) return nullptr;
  const auto& names = fields[static_cast<size_t>(i)].elementNames;
  if (k < 0 || static_cast<size_t>(k) >= names.size() || names[static_cast<size_t>(k)].empty())
    return nullptr;
  return names[static_cast<size_t>(k)].data();
}

// A NULL suffix falls back to SuffixFromEnvironment, while an empty string is used as given.
int tarvel_shm_link_open(const char* suffix, tarvel_shm_link** out) {
  return Guard<tarvel_shm_link>(nullptr, [&] {
    openError.clear();
    if (!out) {
      openError = "result pointer is NULL";
      return TARVEL_SHM_ERR_ARG;
    }
    const std::string s = suffix ? std::string(suffix) : shm::SuffixFromEnvironment();
    auto reader = shm::TLinkStatusReader::Open(s);
    if (!reader.ok()) {
      openError = reader.status().message();
      return CodeOf(reader.status());
    }
    auto h = std::make_unique<tarvel_shm_link>();
    h->reader = std::move(*reader);
    *out = h.release();
    return TARVEL_SHM_OK;
  });
}

void tarvel_shm_link_close(tarvel_shm_link* h) {
  try {
    delete h;
  } catch (...) {
  }
}

namespace {

// A consistent copy for the two link readers; on failure the handle's error and its code.
int ReadLink(tarvel_shm_link* h, shm::LinkStatusSnapshot* out) {
  // The reader's codes are mapped here rather than by CodeOf: kOutOfRange becomes
  // TARVEL_SHM_ERR_LAYOUT instead of RANGE, and kBusy becomes BUSY.
  auto snap = h->reader->Read();
  if (!snap.ok()) {
    h->lastError = snap.status().message();
    switch (snap.status().code()) {
      case Status::Code::kOutOfRange:
        return TARVEL_SHM_ERR_LAYOUT;
      case Status::Code::kBusy:
        return TARVEL_SHM_ERR_BUSY;
      default:
        return TARVEL_SHM_ERR_SYSTEM;
    }
  }
  *out = *snap;
  return TARVEL_SHM_OK;
}

}  // namespace

int tarvel_shm_link_missing_records(tarvel_shm_link* h, uint32_t* mask) {
  // A NULL handle returns before Guard, since there is no message slot to fill.
  if (!h) return TARVEL_SHM_ERR_ARG;
  return Guard(h, [&] {
    if (!mask) {
      h->lastError = "result pointer is NULL";
      return TARVEL_SHM_ERR_ARG;
    }
    shm::LinkStatusSnapshot s;
    const int rc = ReadLink(h, &s);
    if (rc != TARVEL_SHM_OK) return rc;
    *mask = s.missingRecords;
    h->lastError.clear();
    return TARVEL_SHM_OK;
  });
}

int tarvel_shm_link_read(tarvel_shm_link* h, tarvel_shm_link_status* out) {
  if (!h) return TARVEL_SHM_ERR_ARG;
  return Guard(h, [&] {
    if (!out) {
      h->lastError = "result pointer is NULL";
      return TARVEL_SHM_ERR_ARG;
    }
    shm::LinkStatusSnapshot s;
    const int rc = ReadLink(h, &s);
    if (rc != TARVEL_SHM_OK) return rc;
    // Built in a zeroed local and copied out whole, so *out changes only when the snapshot
    // succeeded.
    tarvel_shm_link_status r{};
    r.link_up = s.linkUp ? 1 : 0;
    r.server_pid = s.serverPid;
    r.generation = s.generation;
    r.connected_ns = s.connectedNs;
    r.last_frame_ns = s.lastFrameNs;
    r.frames = s.frames;
    // The bound is the server's unit count, which the static_assert above ties to
    // TARVEL_SHM_LINK_STATUS_UNITS.
    for (std::size_t u = 0; u < shm::kLinkStatusUnits; ++u) {
      r.units[u].frames = s.units[u].frames;
      r.units[u].last_ns = s.units[u].lastNs;
    }
    *out = r;
    h->lastError.clear();
    return TARVEL_SHM_OK;
  });
}

const char* tarvel_shm_link_last_error(const tarvel_shm_link* h) {
  return h ? h->lastError.c_str() : "";
}

uint64_t tarvel_shm_monotonic_ns(void) {
  return static_cast<uint64_t>(tarvel::base::MonotonicNs());
}

double tarvel_shm_age_seconds(uint64_t now_ns, uint64_t then_ns) {
  if (then_ns == 0) return -1.0;
  // A time after `now` (taken before it, read after it) is no age at all.
  return now_ns > then_ns ? static_cast<double>(now_ns - then_ns) / 1e9 : 0.0;
}

// No handle exists, so failures return only a code. Text that FindField cannot resolve is reported
// as ERR_ARG, and *index receives the index FindField reports.
int tarvel_shm_find_field(const char* record, const char* text, tarvel_shm_field* out, int* index) {
  return Guard<tarvel_shm>(nullptr, [&] {
    if (!record || !text || !out || !index) return TARVEL_SHM_ERR_ARG;
    const auto ref = shm::FindField(record, text);
    if (!ref) return TARVEL_SHM_ERR_ARG;
    Fill(*ref->field, out);
    *index = ref->index;
    return TARVEL_SHM_OK;
  });
}

}  // extern "C"
