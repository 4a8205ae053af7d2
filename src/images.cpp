// The image loader: references to surfaces, and the one background job.
#define _FILE_OFFSET_BITS 64

#include "images.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "arccache.h"
#include "base/filesys.h"
#include "base/osutil.h"
#include "base/regfile.h"
#include "base/strutil.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "linux/linuxgfx.h"
#include "tgadecoder.h"

namespace images {
namespace {

// One screen: the limit of PNG and TGA images.
constexpr uint64_t kMaxPixels = 0xC0000;
// The animated kind escapes that limit but not this one.
constexpr uint32_t kMaxAnimatedSide = 2048;

// The two contexts have separate scratch buffers, so the main thread and the background job can
// decode at the same time. The last value is the log flag; with it off, the job's progress calls
// print nothing.
imgloadctx vMainCtx{nullptr, 0, 1};
imgloadctx vJobCtx{nullptr, 0, 0};

// The record is busy while pRequest is set. StartJob fills it before the thread starts, the thread
// then writes surface, and the main thread touches surface again only after IsDone or WaitDone.
struct imgjob {
  imgrequest* pRequest = nullptr;
  osthread thread;
  imgref ref;
  gfxdc surface;
  const wchar_t* pSubfolder = nullptr;
  imgloadctx* pCtx = &vJobCtx;
  imgjobdone pDone = nullptr;
};
imgjob vJob;

// Progress lines, only for a context that logs.
class progress {
 public:
  explicit progress(const imgloadctx* ctx) : m_bOn(ctx->m_bLog != 0) {}
  template <typename... A> void Begin(const char* format, A... args) {
    if (m_bOn) printf(format, args...);
  }
  // Ends the line with a failure text; returns false for the caller.
  bool Fail(const char* text) {
    if (m_bOn) {
      puts(text);
      fflush(stdout);
    }
    return false;
  }
  void Note(const char* text) { Fail(text); }
  void Done(uint32_t ms) {
    if (m_bOn) {
      printf("Done %ums\n", ms);
      fflush(stdout);
    }
  }

 private:
  bool m_bOn;
};

uint8_t KindOfExtension(const widestr& ext) {
  if (ext.IsEqualText(L"tga")) return IMGTYPE_TGA;
  if (ext.IsEqualText(L"png")) return IMGTYPE_PNG;
  if (ext.IsEqualText(L"apng")) return IMGTYPE_APNG;
  return IMGTYPE_AUTO;
}

struct membuf {
  std::unique_ptr<char[]> data;
  uint32_t size = 0;
};

// The archive directory's entry for key: member index and kind.
bool FindArchiveEntry(const char* path, const wchar_t* key, uint32_t* index, uint8_t* kind, bool* knownType) {
  membuf dir;
  if (!arccache::ReadMember(path, 0, &dir.data, &dir.size)) return false;
  return images::FindInDirectory(dir.data.get(), dir.size, key, index, kind, knownType, path);
}

// The image is decoded into a surface of its own and handed to out as the last step, so a failure
// at any point leaves out as it was.
bool DecodeTga(gfxdc* out, tgadataaccess* src, progress& log) {
  uint32_t start = osutil::GetTickMs();
  tgadecoder d;
  uint32_t w, h;
  if (!d.ReadSize(src, &w, &h)) return log.Fail("Error reading");
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass. The
  // limit is 786432 pixels: 1024 x 768 just fits, 1024 x 769 is refused.
  if (static_cast<uint64_t>(w) * h > kMaxPixels) return log.Fail("Size error");
  gfxdc img;
  if (!img.TryCreate(static_cast<int32_t>(w), static_cast<int32_t>(h))) return log.Fail("Size error");
  tgapixels target{img.GetPixels(), img.GetStride(), w, h};
  if (!d.DecodeInto(src, target)) return log.Fail("Error reading");
  out->Assign(img);
  log.Done(osutil::GetElapsedMs(start));
  return true;
}

// libpng reads from data in place, so the buffer has to stay valid until png_image_finish_read
// returns.
bool DecodePng(gfxdc* out, const char* data, uint32_t size, uint8_t kind, imgloadctx* ctx, progress& log) {
  uint32_t start = osutil::GetTickMs();
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return log.Fail("Error reading");
  image.format = PNG_FORMAT_BGRA;  // one ARGB word a pixel in memory
  const uint32_t w = image.width, h = image.height;
  const uint64_t pixels = static_cast<uint64_t>(w) * h;
  // An animated image may have 2048 x 2048 = 4194304 pixels, over five times the other limit, but
  // neither side may be longer. Both limits also keep w * 4 below within a signed 32-bit stride.
  bool tooLarge = kind == IMGTYPE_APNG ? (w > kMaxAnimatedSide || h > kMaxAnimatedSide) : pixels > kMaxPixels;
  if (tooLarge || pixels == 0) {
    png_image_free(&image);
    return log.Fail("Size error");
  }
  // The buffer grows and is kept for later images; its capacity counts pixels, not bytes. The old
  // buffer goes before the new one is allocated, as its contents are not needed. A failed
  // allocation leaves null and capacity 0, so the next load tries again.
  if (ctx->m_uCapacity < pixels) {
    delete[] ctx->m_pdwScratch;
    ctx->m_pdwScratch = new (std::nothrow) uint32_t[pixels];
    ctx->m_uCapacity = ctx->m_pdwScratch ? static_cast<uint32_t>(pixels) : 0;
    if (!ctx->m_pdwScratch) {
      png_image_free(&image);
      return log.Fail("");
    }
  }
  // The row stride counts components, which for this 8-bit format are bytes.
  if (!png_image_finish_read(&image, nullptr, ctx->m_pdwScratch, static_cast<png_int_32>(w * 4), nullptr)) {
    png_image_free(&image);
    return log.Fail("Mem error");
  }
  // PNG images are held turned a quarter turn clockwise.
  gfxdc img;
  // Width and height change places: an 800 x 600 file gives a surface 600 wide and 800 high.
  // png_image_finish_read has already released libpng's state, so this failure has nothing to
  // free.
  if (!img.TryCreate(static_cast<int32_t>(h), static_cast<int32_t>(w))) return log.Fail("Size error");
  gfxdc scratch(ctx->m_pdwScratch, static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(w));
  rect src{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  rect dst{0, 0, static_cast<int32_t>(h), static_cast<int32_t>(w)};
  img.Blit(GFXMOV | GFXROT90, &scratch, src, dst, 255);
  out->Assign(img);
  log.Done(osutil::GetElapsedMs(start));
  return true;
}

bool ReadWholeFile(FILE* f, membuf* out) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX) return false;
  out->size = static_cast<uint32_t>(st.st_size);
  // An empty file still gets one byte, so data is not null and reading 0 bytes counts as success;
  // the decoder then refuses it.
  out->data.reset(new (std::nothrow) char[out->size ? out->size : 1]);
  if (!out->data) return false;
  return fread(out->data.get(), 1, out->size, f) == out->size;
}

int32_t RunJob(void* arg) {
  auto* job = static_cast<imgjob*>(arg);
  return LoadImage(&job->surface, job->ref, job->pSubfolder, job->pCtx) ? 1 : 0;
}

}  // namespace

imgloadctx* GetMainContext() { return &vMainCtx; }

// Two queries are built from one predicate. For key en/menu/up.png they ask for the idx and the
// type attribute of the resource whose name is exactly that text.
bool FindInDirectory(const char* data, uint32_t size, const wchar_t* key, uint32_t* index, uint8_t* kind,
                     bool* knownType, const char* name) {
  if (size > INT32_MAX) return false;
  std::unique_ptr<xpathdoc> doc(xpathdoc::LoadMemory(data, static_cast<int32_t>(size), name));
  if (!doc) return false;
  widestr base(L"/archive/resources/resource[@name=");
  base.Append(xpath::QuoteLiteral(key).GetText());
  base.Append(L"]");
  widestr idxPath(base), typePath(base);
  idxPath.Append(L"/@idx");
  typePath.Append(L"/@type");
  widestr idx, type;
  if (!doc->GetString(xpathtext(idxPath), idx) || idx.IsEmpty()) return false;
  wchar_t* end = nullptr;
  unsigned long v = wcstoul(idx.GetText(), &end, 10);
  // wcstoul accepts a minus sign and stops at the first character that is no digit, so both are
  // checked: 12 passes, while -1, 12a and 65536 do not.
  if (!end || *end || idx.GetText()[0] == L'-' || v > 0xFFFF) return false;
  *index = static_cast<uint32_t>(v);
  // The result is not tested: an entry without a type is still found, and knownType tells the
  // caller to go by the extension.
  doc->GetString(xpathtext(typePath), type);
  *knownType = true;
  if (type.IsEqualText(L"image/png")) *kind = IMGTYPE_PNG;
  else if (type.IsEqualText(L"image/x-brimel-apng")) *kind = IMGTYPE_APNG;
  else if (type.IsEqualText(L"image/tga")) *kind = IMGTYPE_TGA;
  else *knownType = false;
  return true;
}

bool LoadImage(gfxdc* dst, const imgref& ref, const wchar_t* subfolder, imgloadctx* ctx) {
  progress log(ctx);
  const wchar_t* name = ref.m_vName.GetText();
  const bool archive = ref.m_uLocation == IMGLOC_ARCHIVE;
  widestr ext = strutil::GetExtension(name);
  // Null also for a name or sub-folder that would leave its folder (logged).
  std::unique_ptr<char[]> path(filesys::NewPath(ref.m_uLocation, subfolder, name));
  if (!path) return false;

  membuf mem;
  uint8_t kind = IMGTYPE_AUTO;
  std::unique_ptr<FILE, int (*)(FILE*)> file(nullptr, fclose);
  if (archive) {
    log.Begin("Loading %s/%ls/%ls: ", path.get(), subfolder ? subfolder : L"", name);
    // Subfolder en and name menu/up.png give the key en/menu/up.png; without a sub-folder the key
    // starts with the slash.
    widestr key(subfolder ? subfolder : L"");
    key.Append(L"/");
    key.Append(name);
    uint32_t index = 0;
    bool knownType = false;
    if (!FindArchiveEntry(path.get(), key.GetText(), &index, &kind, &knownType)) return log.Fail("Cannot open");
    if (!knownType) {
      log.Note("Archive contains invalid type");
      kind = KindOfExtension(ext);
      if (kind == IMGTYPE_AUTO) return log.Fail("Invalid type");
    }
    if (!arccache::ReadMember(path.get(), index, &mem.data, &mem.size)) return log.Fail("Cannot open");
  } else if (ref.m_uMember != 0) {
    log.Begin("Loading %s/%u: ", path.get(), static_cast<unsigned>(ref.m_uMember));
    // The name is that of the package, so its extension says nothing about the member and the
    // reference must give the kind; IMGTYPE_AUTO is refused.
    kind = ref.m_uType;
    if (kind != IMGTYPE_PNG && kind != IMGTYPE_TGA && kind != IMGTYPE_APNG) return log.Fail("Invalid type");
    if (!arccache::ReadMember(path.get(), ref.m_uMember, &mem.data, &mem.size)) return log.Fail("Cannot open");
  } else {
    log.Begin("Loading %s: ", path.get());
    kind = KindOfExtension(ext);
    if (kind == IMGTYPE_AUTO) return log.Fail("Invalid type");
    file.reset(regfile::OpenRead(path.get()));
    if (!file) return log.Fail("Cannot open");
    // DecodePng needs the whole file in memory, so the file can be closed here. TGA is read from
    // the open file, which must outlive DecodeTga.
    if (kind != IMGTYPE_TGA) {
      if (!ReadWholeFile(file.get(), &mem)) return log.Fail("Mem Error");
      file.reset();
    }
  }

  if (kind == IMGTYPE_TGA) {
    if (file) {
      TGABufferedAccess src;
      src.Open(file.get());
      return DecodeTga(dst, &src, log);
    }
  }
  return DecodeImage(dst, mem.data.get(), mem.size, kind, ctx);
}

bool DecodeImage(gfxdc* dst, const char* data, uint32_t size, uint8_t kind, imgloadctx* ctx) {
  progress log(ctx);
  if (kind == IMGTYPE_TGA) {
    TGAMemAccess src(data, size);
    return DecodeTga(dst, &src, log);
  }
  if (kind != IMGTYPE_PNG && kind != IMGTYPE_APNG) return log.Fail("Invalid type");
  return DecodePng(dst, data, size, kind, ctx, log);
}

// The request has to stay alive until Poll sets its done flag, because only its address is kept. A
// thread that does not start also gives 0, and the record is freed for a later try.
uint32_t StartJob(imgrequest* request, const imgref& ref, imgjobdone done) {
  Poll();
  if (vJob.pRequest) return 0;
  vJob.pRequest = request;
  vJob.ref = ref;
  vJob.pSubfolder = nullptr;
  vJob.pCtx = &vJobCtx;
  vJob.pDone = done;
  if (!vJob.thread.Start(RunJob, &vJob, nullptr)) {
    vJob.pRequest = nullptr;
    return 0;
  }
  return 1;
}

void Poll() {
  if (!vJob.pRequest || !vJob.thread.IsDone()) return;
  imgrequest* request = vJob.pRequest;
  if (vJob.thread.GetResult() == 1) {
    if (vJob.pDone) vJob.pDone(request->m_pTarget, &vJob.surface, request);
    else request->m_pTarget->Assign(vJob.surface);
  } else {
    // A failed load is answered too, with the empty image, so a caller waiting for the done flag
    // does not wait for ever.
    request->m_pTarget->Assign(vEmptyImage);
  }
  // Set after the target has its image, because the flag tells the owner that the target can be
  // used.
  request->m_bDone = 1;
  vJob.pRequest = nullptr;
  vJob.surface.Assign(vEmptyImage);
  vJob.thread.Release();
}

// The job's thread uses the job record, its context and the archive cache,
// so it must end before they go. Its request is not answered: its target may
// already be gone.
void ShutdownLoader() {
  if (vJob.pRequest) {
    vJob.thread.WaitDone();
    vJob.pRequest = nullptr;
    vJob.thread.Release();
  }
  vJob.surface.Assign(vEmptyImage);
  // Pointer and capacity are reset together: DecodePng goes by the capacity alone and would
  // otherwise decode into a null buffer on a later load.
  for (imgloadctx* c : {&vMainCtx, &vJobCtx}) {
    delete[] c->m_pdwScratch;
    c->m_pdwScratch = nullptr;
    c->m_uCapacity = 0;
  }
}

// The whole source is stretched to the square, so proportions change: a 200 x 400 image is halved
// in width and quartered in height.
void MakeThumb(gfxdc* result, const gfxdc* loaded, imgrequest*) {
  gfxdc thumb;
  if (!thumb.TryCreate(100, 100)) {
    result->Assign(vEmptyImage);
    return;
  }
  rect src{0, 0, loaded->GetWidth(), loaded->GetHeight()};
  rect dst{0, 0, 100, 100};
  thumb.Blit(GFXMOV | GFXSTRETCH, loaded, src, dst, 255);
  result->Assign(thumb);
}

}  // namespace images
