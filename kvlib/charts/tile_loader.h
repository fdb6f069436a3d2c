// The tile loader: one process-wide worker thread that decodes the tiles
// views ask for, and a memory budget for the decoded bitmaps.
//
// A drawing call asks with Request, which returns holding the loader's lock
// with the bitmaps already decoded; the caller draws them and calls Unlock.
// The worker decodes the rest in request order outside the lock and posts
// 0x2700 to the waiting windows when tiles arrive (platform/core's
// window_post: an id and the window layer's hook).
//
// A request lives in exactly one place: the current slot, the queue, the
// in-use list (a view holds it) or the cache (nobody does; evicted oldest
// first when the budget needs room). The worker waits on a condition
// variable while the queue is empty.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "kvlib/charts/bmp.h"
#include "kvlib/charts/chart_file.h"
#include "kvlib/core/cstr.h"
#include "kvlib/core/interfaced.h"
#include "platform/core/window_post.h"

namespace kvlib {

class CQNCChart;

inline constexpr uint32_t WM_QNC_TILESREADY = 0x2700;
inline constexpr uint32_t WM_QNC_PROGRESS = 0x2701;
inline constexpr uint32_t WM_QNC_LOADERENDED = 0x2702;

// One visible tile of a drawing call (20 bytes in the file's 32-bit
// layout; a pointer is 8 bytes here).
struct SQNCVisibleItem {
  int32_t Column, Row, TileNumber;
  CBmp32* Bitmap;      // filled by Request; null while the tile waits
  int32_t MemorySize;  // tile width x height x 4
};

struct SQNCTileRequest {
  std::unique_ptr<CBmp32> Bitmap;  // owned; null until decoded
  CQNCChart* Chart;                // not owned
  std::vector<TWindowId> Windows;
  bool Cancelled = false;
  int32_t MemorySize = 0;
  uint32_t LayerMask = 0;  // one bit per view; 0 nobody
  int32_t TileNumber = 0;
  bool Touched = false;
};

// A decoded tile and its two flags.
struct SQNCLoadedTile {
  std::unique_ptr<CBmp32> Bitmap;
  bool FullyTransparent = false;
  bool FullyOpaque = false;
  bool Damaged = false;  // unreadable or undecodable: a transparent tile
};

class KVLIB_API CQNCTileLoader {
 public:
  // The single loader, created with its worker on first use and ended by
  // the library's exit procedures.
  static CQNCTileLoader& Get();
  // The loader if it was created, else null (creates nothing).
  static CQNCTileLoader* Existing() noexcept;

  CQNCTileLoader();
  ~CQNCTileLoader();  // stops and joins the worker, frees every request
  CQNCTileLoader(const CQNCTileLoader&) = delete;
  CQNCTileLoader& operator=(const CQNCTileLoader&) = delete;

  // Returns holding the lock; the caller reads the items' bitmaps, then
  // calls Unlock. An empty item list releases everything the layer held.
  void Request(CQNCChart* chart, uint32_t layerMask, SQNCVisibleItem* items, int32_t count, TWindowId window);
  void Unlock();

  // Reads and decodes one tile on the calling thread. Never raises for bad
  // data: an unreadable tile comes back transparent and marked damaged.
  static SQNCLoadedTile LoadTile(const CStr& fileName, const SQNC2TileEntry& entry, bool colour,
                                 bool useCurrent, bool hasTransparency);

  void Invalidate(CQNCChart* chart);
  // Drops every request of the chart from every list and cancels its current
  // decode; called by a chart being destroyed.
  void RemoveChart(CQNCChart* chart);
  void PurgeGreyCharts();
  void DropCache();
  void DropInUse();
  void SetFlushMode(bool on);
  void RemoveWindow(TWindowId window);

  void SetOwnerWindow(TWindowId w);
  void SetMemoryBudget(int32_t bytes);
  void SetProgressWindow(TWindowId w);
  void SetName1(const CStr& s);
  void SetName2(const CStr& s);
  bool GetBusy();
  int32_t GetCacheCount();
  TWindowId GetOwnerWindow();
  int32_t GetMemoryBudget();
  int32_t GetCacheBytes();
  int32_t GetInUseBytes();
  TWindowId GetProgressWindow();
  int32_t GetInUseCount();
  int32_t GetQueueCount();
  bool IsName1(const CStr& s);
  bool IsName2(const CStr& s);

  // True when no request is queued or being decoded.
  bool IsIdle();

 private:
  void WorkerLoop();
  void Free(SQNCTileRequest* r) noexcept;
  bool MakeRoom(int64_t bytes);
  void PutIntoCache(SQNCTileRequest* r);
  void PutIntoUse(SQNCTileRequest* r);
  void DropCacheLocked();
  void DropInUseLocked();
  void CancelCurrentLocked();
  static void AddWindow(std::vector<TWindowId>& list, TWindowId w);
  static void RemoveFrom(std::vector<TWindowId>& list, TWindowId w);

  bool FBusy = false;
  SQNCTileRequest* FCurrent = nullptr;
  TWindowId FOwnerWindow = 0;
  CStr FName1, FName2;
  CCriticalSection FLock;
  std::condition_variable_any FWake;
  std::vector<TWindowId> FNotifyWindows;
  int32_t FMemoryBudget = 0x2000000;
  int64_t FInUseBytes = 0;
  int64_t FCacheBytes = 0;
  bool FFlushMode = false;
  TWindowId FProgressWindow = 0;
  bool FStop = false;
  bool FWorkerEnded = false;
  std::vector<SQNCTileRequest*> FCache;
  std::vector<SQNCTileRequest*> FQueue;
  std::vector<SQNCTileRequest*> FInUse;
  int32_t FBatchSize = 0;
  int32_t FBatchDone = 0;
  int32_t FTilesSinceNotify = 0;
  static constexpr int32_t kNotifyInterval = 100;
  std::thread FWorker;
};

}  // namespace kvlib
