/*
 * A single worker thread decodes the chart tiles that views ask for, while drawing threads share
 * the decoded bitmaps under one lock. Request answers what it can from the in-use list or the
 * cache and queues the rest; WorkerLoop takes one queued request at a time, decodes it without the
 * lock, then files it under in-use or cache and posts messages. Requests are raw pointers owned by
 * the list or slot that holds them, so a move must unlink, adjust the byte totals and relink
 * within one hold of FLock. The helpers that take no lock themselves rely on their caller holding
 * it.
 */
#include "kvlib/charts/tile_loader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "kvlib/charts/chart.h"
#include "kvlib/charts/tile_codec.h"
#include "kvlib/core/streams.h"

namespace kvlib {

namespace {

// The largest tile record a decoder can use: a paletteless tile of 256
// per-pixel blocks and a transparency run per pixel stay well below it.
constexpr int64_t kMaxTileRecord = 4 << 20;

// Atomic so that Get and Existing can read it without the mutex once the loader exists; creation
// and destruction still go through gLoaderCreation.
std::atomic<CQNCTileLoader*> gLoader{nullptr};
std::mutex gLoaderCreation;

// The pointer is cleared before the destructor runs, so Existing returns null while the worker is
// still being joined.
void DestroyLoader() {
  std::lock_guard<std::mutex> guard(gLoaderCreation);
  delete gLoader.exchange(nullptr);
}

// Fills out with exactly size bytes from offset, or returns false; a short read and a stream
// exception count as failure too. The size limit is tested before anything is allocated or opened.
bool ReadRecord(const CStr& fileName, int64_t offset, int64_t size, std::vector<uint8_t>& out) {
  if (offset < 0 || size < 1 || size > kMaxTileRecord) return false;
  try {
    CFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
    // Subtracting instead of adding keeps a huge offset from overflowing: in a file of 1000 bytes,
    // offset 990 leaves 10, so a size of 20 is refused.
    if (offset > s.GetSize() || size > s.GetSize() - offset) return false;
    out.resize(static_cast<size_t>(size));
    s.Seek(offset, soFromBeginning);
    return s.Read(out.data(), static_cast<int>(size)) == size;
  } catch (...) {
    return false;
  }
}

}  // namespace

CQNCTileLoader& CQNCTileLoader::Get() {
  if (CQNCTileLoader* l = gLoader.load()) return *l;
  std::lock_guard<std::mutex> guard(gLoaderCreation);
  // Looked at again under the mutex, because another thread may have created the loader between
  // the first test and the lock.
  if (!gLoader.load()) {
    gLoader.store(new CQNCTileLoader());
    AddExitProc(&DestroyLoader);
  }
  return *gLoader.load();
}

CQNCTileLoader* CQNCTileLoader::Existing() noexcept { return gLoader.load(); }

// The thread starts in the body, when the lock, the condition variable and the lists it uses have
// all been constructed.
CQNCTileLoader::CQNCTileLoader() { FWorker = std::thread([this] { WorkerLoop(); }); }

// The worker finishes the tile it is decoding before it sees FStop, so the join can take as long
// as one decode. Requests still queued are not decoded but freed here, and the lists may only be
// emptied after the join.
CQNCTileLoader::~CQNCTileLoader() {
  {
    std::lock_guard<CCriticalSection> guard(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FWorker.joinable()) FWorker.join();
  std::lock_guard<CCriticalSection> guard(FLock);
  for (auto* list : {&FCache, &FQueue, &FInUse}) {
    for (SQNCTileRequest* r : *list) Free(r);
    list->clear();
  }
  if (FCurrent) Free(FCurrent);
  FCurrent = nullptr;
}

void CQNCTileLoader::Free(SQNCTileRequest* r) noexcept { delete r; }

// Keeps each window once in a list, so that one round of notification posts it one message however
// many tiles it waited for.
void CQNCTileLoader::AddWindow(std::vector<TWindowId>& list, TWindowId w) {
  if (std::find(list.begin(), list.end(), w) == list.end()) list.push_back(w);
}

void CQNCTileLoader::RemoveFrom(std::vector<TWindowId>& list, TWindowId w) {
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Evicts from the front of the cache, the oldest entry, until bytes more would fit. In-use tiles
// count against the budget but are not evicted, so the result can be false even with an empty
// cache. With a budget of 786432 and three cached tiles of 262144, asking for 262144 frees one
// tile and returns true.
bool CQNCTileLoader::MakeRoom(int64_t bytes) {
  while (!FCache.empty() && FMemoryBudget < FInUseBytes + FCacheBytes + bytes) {
    SQNCTileRequest* oldest = FCache.front();
    FCache.erase(FCache.begin());
    FCacheBytes -= oldest->MemorySize;
    Free(oldest);
  }
  return FMemoryBudget >= FInUseBytes + FCacheBytes + bytes;
}

// Takes over r and may delete it at once when the budget has no room, so the caller must not touch
// r afterwards. The caller must already have taken it off its old list and out of that list's byte
// total.
void CQNCTileLoader::PutIntoCache(SQNCTileRequest* r) {
  if (MakeRoom(r->MemorySize)) {
    FCache.push_back(r);
    FCacheBytes += r->MemorySize;
  } else {
    Free(r);
  }
}

// Applies no budget test: a tile that a view is showing is kept even when it exceeds the budget.
void CQNCTileLoader::PutIntoUse(SQNCTileRequest* r) {
  FInUse.push_back(r);
  FInUseBytes += r->MemorySize;
}

// Works in two passes: the first marks every request the items match as Touched, the second takes
// this layer's bits off the chart's untouched requests and clears the marks for the next call. An
// empty list therefore releases the whole layer.
void CQNCTileLoader::Request(CQNCChart* chart, uint32_t layerMask, SQNCVisibleItem* items, int32_t count,
                             TWindowId window) {
  // Entered without a guard object because the lock must outlive this call: the bitmap pointers
  // put into the items stay valid only while no other thread can free or evict them.
  FLock.Enter();
  bool queued = false;
  auto sameTile = [chart](const SQNCTileRequest* r, int32_t t) { return r->Chart == chart && r->TileNumber == t; };
  // Runs from the last item to the first, so of tiles 1 and 2 newly asked for together, tile 2 is
  // queued and decoded first.
  for (int32_t i = count - 1; i >= 0; --i) {
    SQNCVisibleItem& item = items[i];
    item.Bitmap = nullptr;
    const int32_t t = item.TileNumber;
    auto touchWaiting = [&](SQNCTileRequest* r) {
      if (window) AddWindow(r->Windows, window);
      r->LayerMask |= layerMask;
      r->Touched = true;
    };
    // A cancelled decode will be thrown away, so it does not satisfy the item; the tile is queued
    // afresh.
    if (FCurrent && sameTile(FCurrent, t) && !FCurrent->Cancelled) {
      touchWaiting(FCurrent);
      continue;
    }
    auto q = std::find_if(FQueue.begin(), FQueue.end(), [&](auto* r) { return sameTile(r, t); });
    if (q != FQueue.end()) {
      touchWaiting(*q);
      continue;
    }
    auto u = std::find_if(FInUse.begin(), FInUse.end(), [&](auto* r) { return sameTile(r, t); });
    if (u != FInUse.end()) {
      (*u)->LayerMask |= layerMask;
      (*u)->Touched = true;
      item.Bitmap = (*u)->Bitmap.get();
      continue;
    }
    auto c = std::find_if(FCache.begin(), FCache.end(), [&](auto* r) { return sameTile(r, t); });
    if (c != FCache.end()) {
      SQNCTileRequest* r = *c;
      FCache.erase(c);
      FCacheBytes -= r->MemorySize;
      // Assigned, not combined: a request enters the cache only with an empty mask. Moving its
      // bytes from one total to the other leaves the sum unchanged, so nothing needs evicting.
      r->LayerMask = layerMask;
      r->Touched = true;
      PutIntoUse(r);
      item.Bitmap = r->Bitmap.get();
      continue;
    }
    auto* r = new SQNCTileRequest;
    r->Chart = chart;
    r->LayerMask = layerMask;
    r->TileNumber = t;
    // This figure from the item, not the bitmap's real size, is what every byte total adds and
    // later subtracts; a negative one counts as 0.
    r->MemorySize = std::max(0, item.MemorySize);
    if (window) r->Windows.push_back(window);
    r->Touched = true;
    FQueue.push_back(r);
    queued = true;
  }
  // What the layer no longer asks for loses the layer's bits.
  if (FCurrent) {
    // The request being decoded is not freed here, since the worker still holds its pointer. If
    // its mask drops to 0, the worker puts the finished tile into the cache.
    SQNCTileRequest* r = FCurrent;
    if (!r->Touched && r->Chart == chart && (r->LayerMask & layerMask) == layerMask) {
      RemoveFrom(r->Windows, window);
      r->LayerMask &= ~layerMask;
    }
    r->Touched = false;
  }
  // Walked backwards so that erasing entry i does not shift the entries still to be visited. A
  // request with mask 3 that loses layer 1 keeps mask 2 and stays queued for the other view.
  for (size_t i = FQueue.size(); i-- > 0;) {
    SQNCTileRequest* r = FQueue[i];
    if (!r->Touched && r->Chart == chart && (r->LayerMask & layerMask) == layerMask) {
      RemoveFrom(r->Windows, window);
      r->LayerMask &= ~layerMask;
      if (r->LayerMask == 0) {
        FQueue.erase(FQueue.begin() + static_cast<std::ptrdiff_t>(i));
        Free(r);
      }
    } else {
      r->Touched = false;
    }
  }
  for (size_t i = FInUse.size(); i-- > 0;) {
    SQNCTileRequest* r = FInUse[i];
    if (!r->Touched && r->Chart == chart && r->LayerMask != 0) {
      r->LayerMask &= ~layerMask;
      if (r->LayerMask == 0) {
        FInUse.erase(FInUse.begin() + static_cast<std::ptrdiff_t>(i));
        // Taken off the in-use total before PutIntoCache, whose budget test would otherwise count
        // the tile twice.
        FInUseBytes -= r->MemorySize;
        PutIntoCache(r);
      }
    } else {
      r->Touched = false;
    }
  }
  if (queued) FWake.notify_one();
}

void CQNCTileLoader::Unlock() { FLock.Leave(); }

// Static and free of loader state, so it needs no lock and may run on several threads at once.
// Failure of the range checks, the read or the decode gives a transparent bitmap of the entry's
// clamped size.
SQNCLoadedTile CQNCTileLoader::LoadTile(const CStr& fileName, const SQNC2TileEntry& entry, bool colour,
                                        bool useCurrent, bool hasTransparency) {
  SQNCLoadedTile out;
  const int64_t offset = useCurrent ? entry.CurrentOffset : entry.BaseOffset;
  const int64_t colourCount = useCurrent ? entry.CurrentColourCount : entry.BaseColourCount;
  const int64_t transparencyCount = useCurrent ? entry.CurrentTransparencyCount : entry.BaseTransparencyCount;
  const int32_t w = std::clamp(entry.Width, 1, 256), h = std::clamp(entry.Height, 1, 256);
  auto tile = std::make_unique<CBmp32>(256, 256);
  std::vector<uint8_t> record;
  SQNC2DecodeResult result{};
  bool ok = colourCount >= 1 && transparencyCount >= 0 &&
            ReadRecord(fileName, offset, colourCount + transparencyCount, record) &&
            QNC2DecodeTile(record.data(), record.size(), hasTransparency && transparencyCount > 0, *tile, result);
  if (!ok) {
    // A damaged tile shows nothing rather than half a picture.
    tile->Fill(0);
    result.FullyTransparent = true;
    result.FullyOpaque = false;
    out.Damaged = true;
  } else if (!colour) {
    uint32_t* p = tile->GetScanLine(0);
    for (int i = 0; i < 65536; ++i) {
      uint32_t v = p[i];
      // Grey is the plain mean of the three channels with alpha kept: 0xFF306090 gives (0x30 +
      // 0x60 + 0x90) / 3 = 0x60, so 0xFF606060.
      uint32_t grey = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) / 3;
      p[i] = (v & 0xFF000000u) | grey | (grey << 8) | (grey << 16);
    }
  }
  // Records always decode to 256 x 256; a smaller tile keeps the top left part. Rows are copied
  // one by one because the two bitmaps differ in row length: 100 x 50 takes 400 bytes from each of
  // 50 rows.
  if (w != 256 || h != 256) {
    auto part = std::make_unique<CBmp32>(w, h);
    for (int32_t y = 0; y < h; ++y) std::memcpy(part->GetScanLine(y), tile->GetScanLine(y), static_cast<size_t>(w) * 4);
    tile = std::move(part);
  }
  out.Bitmap = std::move(tile);
  out.FullyTransparent = result.FullyTransparent;
  out.FullyOpaque = result.FullyOpaque;
  return out;
}

void CQNCTileLoader::WorkerLoop() {
  for (;;) {
    CStr fileName;
    SQNC2TileEntry entry{};
    bool colour = true;
    SQNCTileRequest* current = nullptr;
    {
      std::unique_lock<CCriticalSection> lock(FLock);
      FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FStop) break;
      // A new batch is sized only when the last one is complete, at most 50 tiles: 128 queued
      // tiles are counted as 50, 50 and 28.
      if (FBatchSize == 0 || FBatchDone == FBatchSize) {
        FBatchSize = static_cast<int32_t>(std::min<size_t>(50, FQueue.size()));
        FBatchDone = 0;
      }
      // Leaving the queue and becoming FCurrent happen in one hold of the lock, so Request and
      // IsIdle never miss the tile in between.
      current = FCurrent = FQueue.front();
      FQueue.erase(FQueue.begin());
      // Everything needed from the chart is copied while the lock is held, because the chart may
      // be removed during the decode. A tile number out of range leaves the entry zeroed, which
      // LoadTile turns into a transparent tile.
      fileName = current->Chart->GetFileName();
      if (current->TileNumber >= 0 && current->TileNumber < current->Chart->GetTileCount())
        entry = current->Chart->GetTileEntry(current->TileNumber);
      colour = current->Chart->GetColour();
      FBusy = true;
    }
    SQNCLoadedTile tile;
    try {
      tile = LoadTile(fileName, entry, colour, true, true);
    } catch (...) {
      tile = SQNCLoadedTile{};  // out of memory: the request ends without a bitmap
    }
    std::lock_guard<CCriticalSection> guard(FLock);
    // Cancelled must be tested before Chart is used, since RemoveChart sets Chart to null in a
    // cancelled request.
    if (current->Cancelled || !tile.Bitmap) {
      Free(current);
    } else {
      if (current->TileNumber >= 0 && current->TileNumber < current->Chart->GetTileCount()) {
        SQNC2TileEntry& e = current->Chart->TileEntryForLoader(current->TileNumber);
        e.FullyTransparent = tile.FullyTransparent;
        e.FullyOpaque = tile.FullyOpaque;
      }
      current->Bitmap = std::move(tile.Bitmap);
      if (current->LayerMask == 0) {
        current->Windows.clear();
        PutIntoCache(current);
      } else {
        // The result is ignored on purpose of the in-use rule: cached tiles make way, but the tile
        // goes into use even if the budget is exceeded.
        MakeRoom(current->MemorySize);
        PutIntoUse(current);
        for (TWindowId w : current->Windows) AddWindow(FNotifyWindows, w);
        current->Windows.clear();
      }
    }
    FCurrent = nullptr;
    // From here to the end of the pass the same lock is held, so a thread that sees IsIdle return
    // true knows the messages for the last tile were already posted.
    FBusy = !FQueue.empty();
    ++FTilesSinceNotify;
    if (!FBusy || FTilesSinceNotify >= kNotifyInterval) {
      // The count restarts only when a window was told; otherwise it keeps growing, and a window
      // that waits later may hear sooner.
      if (!FNotifyWindows.empty()) FTilesSinceNotify = 0;
      for (size_t i = FNotifyWindows.size(); i-- > 0;) PostWindowMessage(FNotifyWindows[i], WM_QNC_TILESREADY, 0, 0);
      FNotifyWindows.clear();
    }
    // The batch is counted even without a progress window, so that a window
    // set later does not see a stale batch.
    FBatchDone = FBusy ? std::min(FBatchDone + 1, FBatchSize) : FBatchSize;
    if (FProgressWindow)
      PostWindowMessage(FProgressWindow, WM_QNC_PROGRESS, static_cast<uintptr_t>(FBatchDone), FBatchSize);
  }
  std::lock_guard<CCriticalSection> guard(FLock);
  FWorkerEnded = true;
  // FStop is set only by the destructor, so this is posted while the object is being torn down;
  // the address serves to identify the loader, not to call it.
  PostWindowMessage(FOwnerWindow, WM_QNC_LOADERENDED, reinterpret_cast<uintptr_t>(this), 0);
}

void CQNCTileLoader::CancelCurrentLocked() {
  if (FCurrent) FCurrent->Cancelled = true;
}

// Decodes the chart's in-use tiles again and drops its cached ones. Queued requests need no
// change, as the worker reads the chart's settings when it takes them. The old bitmaps die here,
// so pointers from an earlier Request must not be used after Unlock.
void CQNCTileLoader::Invalidate(CQNCChart* chart) {
  std::lock_guard<CCriticalSection> guard(FLock);
  bool queued = false;
  for (size_t i = FInUse.size(); i-- > 0;) {
    SQNCTileRequest* r = FInUse[i];
    if (r->Chart != chart) continue;
    FInUse.erase(FInUse.begin() + static_cast<std::ptrdiff_t>(i));
    FInUseBytes -= r->MemorySize;
    r->Bitmap.reset();
    FQueue.push_back(r);
    queued = true;
  }
  for (size_t i = FCache.size(); i-- > 0;) {
    SQNCTileRequest* r = FCache[i];
    if (r->Chart != chart) continue;
    FCache.erase(FCache.begin() + static_cast<std::ptrdiff_t>(i));
    FCacheBytes -= r->MemorySize;
    Free(r);
  }
  if (queued) FWake.notify_one();
}

// Requests are matched by chart address, so a leftover could be taken for a tile of a new chart
// created at the same address. The current request is left for the worker to free.
void CQNCTileLoader::RemoveChart(CQNCChart* chart) {
  std::lock_guard<CCriticalSection> guard(FLock);
  if (FCurrent && FCurrent->Chart == chart) {
    // The worker reads no chart of a cancelled request again.
    FCurrent->Cancelled = true;
    FCurrent->Chart = nullptr;
  }
  auto drop = [&](std::vector<SQNCTileRequest*>& list, int64_t* bytes) {
    for (size_t i = list.size(); i-- > 0;) {
      SQNCTileRequest* r = list[i];
      if (r->Chart != chart) continue;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      if (bytes) *bytes -= r->MemorySize;
      Free(r);
    }
  };
  drop(FQueue, nullptr);
  drop(FInUse, &FInUseBytes);
  drop(FCache, &FCacheBytes);
}

void CQNCTileLoader::PurgeGreyCharts() {
  std::lock_guard<CCriticalSection> guard(FLock);
  // Cancelled is tested first because a cancelled request may have a null Chart.
  if (FCurrent && !FCurrent->Cancelled && !FCurrent->Chart->GetColour()) FCurrent->Cancelled = true;
  auto drop = [&](std::vector<SQNCTileRequest*>& list, int64_t& bytes) {
    for (size_t i = list.size(); i-- > 0;) {
      SQNCTileRequest* r = list[i];
      if (!r->Chart || r->Chart->GetColour()) continue;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      bytes -= r->MemorySize;
      Free(r);
    }
  };
  drop(FCache, FCacheBytes);
  drop(FInUse, FInUseBytes);
}

void CQNCTileLoader::DropCacheLocked() {
  for (SQNCTileRequest* r : FCache) Free(r);
  FCache.clear();
  FCacheBytes = 0;
}

// Frees bitmaps that views still count as held; their next Request finds no entry and queues the
// tiles again. The queue itself is left alone.
void CQNCTileLoader::DropInUseLocked() {
  CancelCurrentLocked();
  for (SQNCTileRequest* r : FInUse) Free(r);
  FInUse.clear();
  FInUseBytes = 0;
}

void CQNCTileLoader::DropCache() {
  std::lock_guard<CCriticalSection> guard(FLock);
  DropCacheLocked();
}

void CQNCTileLoader::DropInUse() {
  std::lock_guard<CCriticalSection> guard(FLock);
  DropInUseLocked();
}

// Switching on empties the cache and cancels the current decode but leaves in-use tiles; switching
// off drops both lists. Setting the same value again does nothing.
void CQNCTileLoader::SetFlushMode(bool on) {
  std::lock_guard<CCriticalSection> guard(FLock);
  if (FFlushMode == on) return;
  if (FFlushMode) {
    DropCacheLocked();
    DropInUseLocked();
  }
  FFlushMode = on;
  if (on) {
    DropCacheLocked();
    CancelCurrentLocked();
  }
}

// Only these three places can name a window: the worker empties a request's window list before it
// goes into use or into the cache.
void CQNCTileLoader::RemoveWindow(TWindowId window) {
  std::lock_guard<CCriticalSection> guard(FLock);
  RemoveFrom(FNotifyWindows, window);
  if (FCurrent) RemoveFrom(FCurrent->Windows, window);
  for (SQNCTileRequest* r : FQueue) RemoveFrom(r->Windows, window);
}

// Expands to two statements, so it can only form a whole function body. A returned value is
// computed before the guard releases the lock.
#define KV_LOCKED(expr)                              \
  std::lock_guard<CCriticalSection> guard(FLock);    \
  expr

void CQNCTileLoader::SetOwnerWindow(TWindowId w) { KV_LOCKED(FOwnerWindow = w;) }
void CQNCTileLoader::SetMemoryBudget(int32_t bytes) { KV_LOCKED(FMemoryBudget = bytes;) }
void CQNCTileLoader::SetProgressWindow(TWindowId w) { KV_LOCKED(FProgressWindow = w;) }
void CQNCTileLoader::SetName1(const CStr& s) { KV_LOCKED(FName1 = s;) }
void CQNCTileLoader::SetName2(const CStr& s) { KV_LOCKED(FName2 = s;) }
bool CQNCTileLoader::GetBusy() { KV_LOCKED(return FBusy;) }
int32_t CQNCTileLoader::GetCacheCount() { KV_LOCKED(return static_cast<int32_t>(FCache.size());) }
TWindowId CQNCTileLoader::GetOwnerWindow() { KV_LOCKED(return FOwnerWindow;) }
int32_t CQNCTileLoader::GetMemoryBudget() { KV_LOCKED(return FMemoryBudget;) }
int32_t CQNCTileLoader::GetCacheBytes() { KV_LOCKED(return static_cast<int32_t>(FCacheBytes);) }
int32_t CQNCTileLoader::GetInUseBytes() { KV_LOCKED(return static_cast<int32_t>(FInUseBytes);) }
TWindowId CQNCTileLoader::GetProgressWindow() { KV_LOCKED(return FProgressWindow;) }
int32_t CQNCTileLoader::GetInUseCount() { KV_LOCKED(return static_cast<int32_t>(FInUse.size());) }
int32_t CQNCTileLoader::GetQueueCount() { KV_LOCKED(return static_cast<int32_t>(FQueue.size());) }
bool CQNCTileLoader::IsName1(const CStr& s) { KV_LOCKED(return FName1 == s;) }
bool CQNCTileLoader::IsName2(const CStr& s) { KV_LOCKED(return FName2 == s;) }
// FBusy would not do here: it stays false between a Request that queues tiles and the moment the
// worker wakes.
bool CQNCTileLoader::IsIdle() { KV_LOCKED(return FQueue.empty() && FCurrent == nullptr;) }

#undef KV_LOCKED

}  // namespace kvlib
