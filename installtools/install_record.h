/* The call record an outside setup program hands to every export of the
 * installer support library (libKvInstallTools.so), and the exports.
 *
 * The record carries the setup program's variables as two arrays of
 * fixed-size text slots: name slot i holds "%NAME%", value slot i its value,
 * each zero-terminated within its slot. Texts are bytes: the library reads a
 * slot with the slot's size as its bound and writes at most size - 1 bytes
 * and the terminator, so a value longer than its slot is truncated.
 *
 * Capacity is the one use the library makes of the three leading fields:
 * the number of slots each array holds. A new variable is appended at slot
 * Count only while Count < Capacity; with Capacity 0 (the setup programs
 * that leave the field zero) nothing is ever appended, only existing
 * variables are set. A negative Count or a missing array means no
 * variables.
 *
 * Every export returns 0 and never lets an error out; failures show in the
 * export's ERROR variable where it has one. */
#ifndef KV_INSTALL_RECORD_H
#define KV_INSTALL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TInstallRecord {
  uint32_t Unused1;
  uint32_t Unused2;
  /* Slots in each of Names and Values. */
  uint32_t Capacity;
  uint32_t NameSlotSize;  /* bytes per name slot */
  uint32_t ValueSlotSize; /* bytes per value slot */
  int32_t Count;          /* variables held */
  char* Names;            /* Capacity slots of NameSlotSize bytes */
  char* Values;           /* Capacity slots of ValueSlotSize bytes */
} TInstallRecord;

#if defined(__x86_64__)
#ifdef __cplusplus
#define KV_RECORD_ASSERT static_assert
#else
#define KV_RECORD_ASSERT _Static_assert
#endif
KV_RECORD_ASSERT(sizeof(TInstallRecord) == 40, "call record size");
KV_RECORD_ASSERT(offsetof(TInstallRecord, Capacity) == 8, "Capacity offset");
KV_RECORD_ASSERT(offsetof(TInstallRecord, NameSlotSize) == 12, "NameSlotSize offset");
KV_RECORD_ASSERT(offsetof(TInstallRecord, ValueSlotSize) == 16, "ValueSlotSize offset");
KV_RECORD_ASSERT(offsetof(TInstallRecord, Count) == 20, "Count offset");
KV_RECORD_ASSERT(offsetof(TInstallRecord, Names) == 24, "Names offset");
KV_RECORD_ASSERT(offsetof(TInstallRecord, Values) == 32, "Values offset");
#undef KV_RECORD_ASSERT
#endif

#define KV_INSTALL_EXPORT __attribute__((visibility("default")))

/* BOATCOUNT, SCENERYCOUNT */
KV_INSTALL_EXPORT int32_t CountBoatsAndSceneries(TInstallRecord* record);
/* WINPLATFORMID (2), WINMAJORVER, WINMINORVER, WINBUILDNR from the kernel release */
KV_INSTALL_EXPORT int32_t GetWindowsVersionInfo(TInstallRecord* record);
/* VELMMAJOR, VELMMINOR, VELMBUILD, VELMEXTRA, VELMERROR */
KV_INSTALL_EXPORT int32_t GetVelMareVersion(TInstallRecord* record);
/* OHXVERSION, OHXMAJOR, OHXMINOR, OHXBUILD, OHXEXTRA, OHXERROR
 * (ERROR: "0" none, "1" the program could not be run, "2" not installed) */
KV_INSTALL_EXPORT int32_t GetOHXVersion(TInstallRecord* record);
/* PROGNAME in, ROOTDIR out */
KV_INSTALL_EXPORT int32_t GetRootDir(TInstallRecord* record);
/* MAINDIR in: file types of the object editor */
KV_INSTALL_EXPORT int32_t Register3DOFileTypes(TInstallRecord* record);
/* MAINDIR in: file types of the scenery tools */
KV_INSTALL_EXPORT int32_t RegisterTVKFileTypes(TInstallRecord* record);
/* FOLDERNAME, RECURSE, INCLUDEFILES in; XS4ALLERROR out ("0" or the reason) */
KV_INSTALL_EXPORT int32_t SetFolderXS4All(TInstallRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* KV_INSTALL_RECORD_H */
