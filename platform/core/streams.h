// The runtime's stream classes: an abstract stream, memory streams, file
// streams and a string stream.
//
// Positions and sizes are 64-bit byte counts. ReadBuffer and WriteBuffer
// move exactly the given count or raise EReadError / EWriteError; Read and
// Write return what they moved.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/exceptions.h"
#include "platform/core/object.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

class TStream : public TObject {
  KV_CLASS(TStream, TObject)
 public:
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies all of
  // source from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // Plain little-endian values.
  template <class T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <class T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof v);
  }
};

// A stream over a block of memory that it does not own.
class TCustomMemoryStream : public TStream {
  KV_CLASS(TCustomMemoryStream, TStream)
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }

  void* Memory() const noexcept { return FMemory; }
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);

 protected:
  void SetPointer(void* ptr, int64_t size) noexcept {
    FMemory = static_cast<uint8_t*>(ptr);
    FSize = size;
  }

  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable stream in memory.
class TMemoryStream : public TCustomMemoryStream {
  KV_CLASS(TMemoryStream, TCustomMemoryStream)
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t newSize) override;

  void Clear();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  int64_t Capacity() const noexcept { return FCapacity; }

 private:
  void SetCapacity(int64_t newCapacity);
  int64_t FCapacity = 0;
};

// A read-only stream over memory owned by someone else.
class TPointerStream : public TCustomMemoryStream {
  KV_CLASS(TPointerStream, TCustomMemoryStream)
 public:
  TPointerStream(const void* data, int64_t size) { SetPointer(const_cast<void*>(data), size); }
  int64_t Write(const void*, int64_t) override { return 0; }
};

// A stream over a std::string of bytes.
class TStringStream : public TStream {
  KV_CLASS(TStringStream, TStream)
 public:
  explicit TStringStream(std::string data = std::string()) : FData(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t newSize) override;

  const std::string& DataString() const noexcept { return FData; }
  std::string ReadString(int64_t count);
  void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }

 private:
  std::string FData;
  int64_t FPosition = 0;
};

// File open modes. The share modes are accepted and ignored: Linux has no
// mandatory file sharing.
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over an open file descriptor.
class THandleStream : public TStream {
  KV_CLASS(THandleStream, TStream)
 public:
  explicit THandleStream(int handle) : FHandle(handle) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int Handle() const noexcept { return FHandle; }

 protected:
  int FHandle = -1;
};

// A file; raises EFCreateError / EFOpenError with the file name and the
// system's reason when it cannot be opened.
class TFileStream : public THandleStream {
  KV_CLASS(TFileStream, THandleStream)
 public:
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;
  const std::string& FileName() const noexcept { return FFileName; }

 private:
  std::string FFileName;
};
