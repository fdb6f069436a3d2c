/* Plays the outside setup program: loads the installer library with
 * dlopen, hands it call records and checks the variables it answers.
 * Usage: installtools_setup_program <path of libKvInstallTools.so> */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "installtools/install_record.h"

/* Every export called here takes the record and answers through its variables; the returned number
   is not looked at. */
typedef int32_t (*TExport)(TInstallRecord*);

/* Failed checks are counted and the run goes on, ending with exit code 1; trouble in preparing a
   test ends with 2. */
static int failures = 0;
#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

static char tmp[64];
static void* lib;

static TExport Export(const char* name) {
  TExport f = (TExport)dlsym(lib, name);
  if (!f) {
    fprintf(stderr, "missing export %s\n", name);
    exit(2);
  }
  return f;
}

/* A record whose arrays are followed by guard bytes that must survive. */
#define GUARD 64
/* NameStore and ValueStore keep the allocations apart from R, so a test may set R.Names to NULL
   and FreeRecord still frees both. */
typedef struct {
  TInstallRecord R;
  char* NameStore;
  char* ValueStore;
} TRecordBox;

/* Starts with no variables, as the memset leaves Count at 0. The store pointers are overwritten
   unseen, so a box used before must have gone through FreeRecord. The 0x5A fill also covers the
   slots, so an unwritten one holds no terminator. */
static void MakeRecord(TRecordBox* box, uint32_t capacity, uint32_t nameSize, uint32_t valueSize) {
  memset(box, 0, sizeof *box);
  box->NameStore = malloc(capacity * nameSize + GUARD);
  box->ValueStore = malloc(capacity * valueSize + GUARD);
  memset(box->NameStore, 0x5A, capacity * nameSize + GUARD);
  memset(box->ValueStore, 0x5A, capacity * valueSize + GUARD);
  box->R.Capacity = capacity;
  box->R.NameSlotSize = nameSize;
  box->R.ValueSlotSize = valueSize;
  box->R.Names = box->NameStore;
  box->R.Values = box->ValueStore;
}

/* The guards are found from the record's own capacity and slot sizes, so these must be the values
   given to MakeRecord. For 3 slots of 16 and 4 bytes they start at byte 48 of the names and 12 of
   the values. */
static int GuardsIntact(const TRecordBox* box) {
  const TInstallRecord* r = &box->R;
  for (int i = 0; i < GUARD; ++i) {
    if ((unsigned char)box->NameStore[r->Capacity * r->NameSlotSize + i] != 0x5A) return 0;
    if ((unsigned char)box->ValueStore[r->Capacity * r->ValueSlotSize + i] != 0x5A) return 0;
  }
  return 1;
}

static void FreeRecord(TRecordBox* box) {
  free(box->NameStore);
  free(box->ValueStore);
}

/* The value of %name% as the setup program reads it, or NULL. */
static const char* Get(const TInstallRecord* r, const char* name) {
  /* One buffer serves all calls: an answer holds until the next Get, and longer values are cut to
     255 characters. */
  static char value[256];
  char key[64];
  snprintf(key, sizeof key, "%%%s%%", name);
  for (int i = 0; i < r->Count; ++i) {
    const char* slot = r->Names + (size_t)i * r->NameSlotSize;
    if (strncmp(slot, key, r->NameSlotSize) == 0) {
      /* The precision stops the read at the slot's end when a value has no terminator. */
      snprintf(value, sizeof value, "%.*s", (int)r->ValueSlotSize, r->Values + (size_t)i * r->ValueSlotSize);
      return value;
    }
  }
  return NULL;
}

static int Is(const TInstallRecord* r, const char* name, const char* expected) {
  const char* v = Get(r, name);
  if (!v || strcmp(v, expected) != 0) {
    fprintf(stderr, "  %s is \"%s\", expected \"%s\"\n", name, v ? v : "(none)", expected);
    return 0;
  }
  return 1;
}

/* Appends without looking at Capacity or for an equal name, so the caller must leave room. The
   first Put fills slot 0, the second slot 1; some tests change values later by that position. */
static void Put(TInstallRecord* r, const char* name, const char* value) {
  int i = r->Count++;
  snprintf(r->Names + (size_t)i * r->NameSlotSize, r->NameSlotSize, "%%%s%%", name);
  snprintf(r->Values + (size_t)i * r->ValueSlotSize, r->ValueSlotSize, "%s", value);
}

static void WriteFile(const char* path, const char* text, mode_t mode) {
  FILE* f = fopen(path, "w");
  if (!f) {
    perror(path);
    exit(2);
  }
  fputs(text, f);
  fclose(f);
  /* Sets the exact mode whatever the umask, on a file that may have existed before. */
  chmod(path, mode);
}

/* The machine settings with the simulator's and the sailing product's
 * folders (NULL: no RootDir). Written whole, as the store expects. */
static void WriteSettings(const char* simulatorRoot) {
  char path[256], text[2048];
  snprintf(path, sizeof path, "%s/etc/settings.txt", tmp);
  /* Other tests depend on these keys: three boats and one scenery are the counts expected, and the
     folder of the Help path is the ROOTDIR expected for TVK10. */
  int n = snprintf(text, sizeof text,
                   "[Software\\Korvaal\\Korvaal Shared\\Boats\\Sloop]\n"
                   "[Software\\Korvaal\\Korvaal Shared\\Boats\\Tug]\n"
                   "[Software\\Korvaal\\Korvaal Shared\\Boats\\Ferry]\n"
                   "[Software\\Korvaal\\Korvaal Shared\\Sceneries\\Harbour]\n"
                   "[Software\\Korvaal\\Vellomar Craft\\4.0]\n"
                   "\"RootDir\"=string:\"%s/sail\"\n"
                   "[Software\\Korvaal\\Terravane Kit\\1.0]\n"
                   "\"Help\"=string:\"%s\\kit\\help.chm\"\n"
                   "[Software\\Korvaal\\Ondrevik Helm\\1]\n",
                   tmp, tmp);
  /* The line falls under the key written last, so the Ondrevik Helm key must stay at the end of
     the text. */
  if (simulatorRoot)
    snprintf(text + n, sizeof text - n, "\"RootDir\"=string:\"%s\"\n", simulatorRoot);
  char temp[300];
  /* Written beside the target and renamed over it, so a reader finds the old file or the new one,
     not half of one. */
  snprintf(temp, sizeof temp, "%s.new", path);
  WriteFile(temp, text, 0644);
  rename(temp, path);
}

static void TestVariablesAndCapacity(void) {
  TRecordBox box;
  /* Three slots for four answers: the fourth is not appended. */
  MakeRecord(&box, 3, 16, 4);
  Export("GetWindowsVersionInfo")(&box.R);
  CHECK(box.R.Count == 3);
  CHECK(Is(&box.R, "WINPLATFORMID", "2"));
  CHECK(Get(&box.R, "WINBUILDNR") == NULL);
  CHECK(GuardsIntact(&box));
  FreeRecord(&box);

  /* Values longer than their slot are cut to slot size - 1. */
  MakeRecord(&box, 8, 16, 4);
  Export("CountBoatsAndSceneries")(&box.R);
  CHECK(Is(&box.R, "BOATCOUNT", "3"));
  CHECK(Is(&box.R, "SCENERYCOUNT", "1"));
  Export("GetRootDir")(&box.R); /* ROOTDIR "niks" into 4 bytes */
  CHECK(Is(&box.R, "ROOTDIR", "nik"));
  CHECK(GuardsIntact(&box));
  FreeRecord(&box);
  /* Names that do not fit their slot are not stored at all. */
  MakeRecord(&box, 8, 8, 32);
  /* With their terminators %BOATCOUNT% needs 12 bytes and %SCENERYCOUNT% 15, and the slots have 8. */
  Export("CountBoatsAndSceneries")(&box.R);
  CHECK(box.R.Count == 0);
  CHECK(GuardsIntact(&box));
  FreeRecord(&box);

  /* A setup program that states no capacity: existing variables are set,
   * nothing is appended. */
  MakeRecord(&box, 4, 32, 32);
  Put(&box.R, "BOATCOUNT", "x");
  box.R.Capacity = 0;
  Export("CountBoatsAndSceneries")(&box.R);
  CHECK(box.R.Count == 1);
  CHECK(Is(&box.R, "BOATCOUNT", "3"));
  /* GuardsIntact works out the guard position from Capacity, so the real value has to be back
     first. */
  box.R.Capacity = 4;
  CHECK(GuardsIntact(&box));

  /* Negative count and missing arrays mean no variables. */
  box.R.Count = -5;
  Export("GetRootDir")(&box.R);
  /* The count is taken as 0, so ROOTDIR goes into slot 0, where BOATCOUNT was. */
  CHECK(box.R.Count == 1);
  CHECK(Is(&box.R, "ROOTDIR", "niks"));
  box.R.Names = NULL;
  box.R.Count = 0;
  Export("GetRootDir")(&box.R);
  CHECK(box.R.Count == 0);
  Export("GetRootDir")(NULL);
  FreeRecord(&box);
}

static void TestRootDir(void) {
  TRecordBox box;
  MakeRecord(&box, 8, 32, 256);
  Put(&box.R, "PROGNAME", "TVK10");
  Export("GetRootDir")(&box.R);
  char expected[256];
  snprintf(expected, sizeof expected, "%s\\kit\\", tmp);
  CHECK(Is(&box.R, "ROOTDIR", expected));
  /* Changes PROGNAME in place, as it was put first. The name is matched with case, and the earlier
     ROOTDIR must give way to niks. */
  snprintf(box.R.Values, box.R.ValueSlotSize, "tvk10");
  Export("GetRootDir")(&box.R);
  CHECK(Is(&box.R, "ROOTDIR", "niks"));
  FreeRecord(&box);
}

/* Each fake simulator program and the answer it must give. */
static void TestSimulatorVersions(void) {
  /* Error 0 goes with an accepted answer, 1 with a file that gave none and 2 with no file. The
     zero row shows why Error is needed: its version and parts equal those of a failed run. */
  struct {
    const char* Name;
    const char* Script; /* NULL: no program file */
    mode_t Mode;
    const char* Version, *Major, *Minor, *Build, *Extra, *Error;
  } cases[] = {
      {"prints", "#!/bin/sh\necho '1.2.3.4 16909060'\n", 0755, "16909060", "1", "2", "3", "4", "0"},
      {"zero", "#!/bin/sh\necho '0.0.0.0 0'\n", 0755, "0", "0", "0", "0", "0", "0"},
      {"garbage", "#!/bin/sh\necho 'Welcome aboard'\n", 0755, "0", "0", "0", "0", "0", "1"},
      {"mismatch", "#!/bin/sh\necho '1.2.3.4 5'\n", 0755, "0", "0", "0", "0", "0", "1"},
      {"fails", "#!/bin/sh\necho '1.2.3.4 16909060'\nexit 3\n", 0755, "0", "0", "0", "0", "0", "1"},
      {"hangs", "#!/bin/sh\nexec sleep 60\n", 0755, "0", "0", "0", "0", "0", "1"},
      {"not executable", "#!/bin/sh\necho '1.2.3.4 16909060'\n", 0644, "0", "0", "0", "0", "0", "1"},
      {"missing", NULL, 0, "0", "0", "0", "0", "0", "2"},
  };
  char dir[128], program[160];
  snprintf(dir, sizeof dir, "%s/sim", tmp);
  snprintf(program, sizeof program, "%s/OHX1Client.exe", dir);
  mkdir(dir, 0755);
  /* A stored folder with a trailing separator finds the same program. */
  char stored[140];
  snprintf(stored, sizeof stored, "%s\\", dir);
  WriteSettings(stored);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    /* Each case starts without a program, which is all the missing case needs. */
    unlink(program);
    if (cases[i].Script) WriteFile(program, cases[i].Script, cases[i].Mode);
    TRecordBox box;
    MakeRecord(&box, 16, 16, 16);
    time_t start = time(NULL);
    Export("GetOHXVersion")(&box.R);
    fprintf(stderr, "simulator program %s: %lds\n", cases[i].Name, (long)(time(NULL) - start));
    int ok = Is(&box.R, "OHXVERSION", cases[i].Version) && Is(&box.R, "OHXMAJOR", cases[i].Major) &&
             Is(&box.R, "OHXMINOR", cases[i].Minor) && Is(&box.R, "OHXBUILD", cases[i].Build) &&
             Is(&box.R, "OHXEXTRA", cases[i].Extra) && Is(&box.R, "OHXERROR", cases[i].Error);
    if (!ok) fprintf(stderr, "  case %s\n", cases[i].Name);
    CHECK(ok);
    FreeRecord(&box);
  }
  /* No RootDir is not the root folder: not installed. */
  WriteFile(program, cases[0].Script, 0755);
  /* A working program is back in place, so error 2 can come only from the missing RootDir. */
  WriteSettings(NULL);
  TRecordBox box;
  MakeRecord(&box, 16, 16, 16);
  Export("GetOHXVersion")(&box.R);
  CHECK(Is(&box.R, "OHXERROR", "2"));
  FreeRecord(&box);
}

static void TestSailingVersion(void) {
  char dir[160], program[200];
  /* The settings name this sail folder as the sailing product's RootDir; they are still in place
     from the earlier tests, so WriteSettings must have run by now. */
  snprintf(dir, sizeof dir, "%s/sail", tmp);
  mkdir(dir, 0755);
  snprintf(dir, sizeof dir, "%s/sail/Velm40", tmp);
  mkdir(dir, 0755);
  snprintf(program, sizeof program, "%s/velm40.exe", dir);
  TRecordBox box;
  MakeRecord(&box, 16, 16, 16);
  Export("GetVelMareVersion")(&box.R);
  CHECK(Is(&box.R, "VELMERROR", "2"));
  /* The first release of version 4 answered 1000 for 4.0.0.1. */
  WriteFile(program, "#!/bin/sh\necho '0.0.3.232 1000'\n", 0755);
  /* The line is consistent in itself, 3 * 256 + 232 being 1000, yet the major part expected is 4
     and the extra part 1. */
  Export("GetVelMareVersion")(&box.R);
  CHECK(Is(&box.R, "VELMMAJOR", "4") && Is(&box.R, "VELMEXTRA", "1") && Is(&box.R, "VELMERROR", "0"));
  WriteFile(program, "#!/bin/sh\necho '4.1.2.3 67174915'\n", 0755);
  /* 67174915 is 4 * 2^24 + 1 * 2^16 + 2 * 2^8 + 3. The record is the one used before, so VELMEXTRA
     must change from 1 to 3 in place. */
  Export("GetVelMareVersion")(&box.R);
  CHECK(Is(&box.R, "VELMMAJOR", "4") && Is(&box.R, "VELMMINOR", "1") &&
        Is(&box.R, "VELMBUILD", "2") && Is(&box.R, "VELMEXTRA", "3"));
  FreeRecord(&box);
}

static void TestFileTypesAndFolders(void) {
  char data[128], path[256];
  snprintf(data, sizeof data, "%s/data", tmp);
  /* Machine-wide for root, the user's data folder otherwise: both here. */
  setenv("KV_MACHINE_DATA", data, 1);
  setenv("XDG_DATA_HOME", data, 1);
  TRecordBox box;
  MakeRecord(&box, 8, 32, 128);
  /* The blank and the quotation marks make the path one that needs quoting; the checks below ask
     only that the two files appear. */
  Put(&box.R, "MAINDIR", "/opt/Korvaal \"Tools\"");
  Export("Register3DOFileTypes")(&box.R);
  Export("RegisterTVKFileTypes")(&box.R);
  struct stat st;
  snprintf(path, sizeof path, "%s/mime/packages/korvaal-buo.xml", data);
  CHECK(stat(path, &st) == 0);
  snprintf(path, sizeof path, "%s/applications/korvaal-scenery.desktop", data);
  CHECK(stat(path, &st) == 0);
  FreeRecord(&box);

  char folder[128];
  snprintf(folder, sizeof folder, "%s/folder", tmp);
  mkdir(folder, 0700);
  MakeRecord(&box, 8, 32, 256);
  Put(&box.R, "FOLDERNAME", folder);
  /* An empty RECURSE is neither yes nor no, and the error has to name the variable. */
  Put(&box.R, "RECURSE", "");
  Put(&box.R, "INCLUDEFILES", "1");
  Export("SetFolderXS4All")(&box.R);
  const char* error = Get(&box.R, "XS4ALLERROR");
  CHECK(error && strstr(error, "RECURSE") != NULL);
  /* Slot 1 holds RECURSE, the second variable put. */
  snprintf(box.R.Values + box.R.ValueSlotSize, box.R.ValueSlotSize, "1");
  Export("SetFolderXS4All")(&box.R);
  CHECK(Is(&box.R, "XS4ALLERROR", "0"));
  stat(folder, &st);
  CHECK((st.st_mode & 0777) == 0770); /* the group got what the owner has; other did not */
  FreeRecord(&box);

  /* A folder reached through a link is refused, and the refusal is the
     call's error, not "0". */
  char link[160];
  snprintf(link, sizeof link, "%s/folderlink", tmp);
  CHECK(symlink(folder, link) == 0);
  /* The closing /. makes the last component a real folder, so the link is found only by looking at
     the earlier components as well. */
  snprintf(link, sizeof link, "%s/folderlink/.", tmp);
  MakeRecord(&box, 8, 32, 256);
  Put(&box.R, "FOLDERNAME", link);
  Put(&box.R, "RECURSE", "0");
  Put(&box.R, "INCLUDEFILES", "0");
  Export("SetFolderXS4All")(&box.R);
  error = Get(&box.R, "XS4ALLERROR");
  CHECK(error && strstr(error, "symbolic link") != NULL);
  FreeRecord(&box);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <library>\n", argv[0]);
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  snprintf(tmp, sizeof tmp, "/tmp/kvsetupXXXXXX");
  if (!mkdtemp(tmp)) return 2;
  char etc[96];
  snprintf(etc, sizeof etc, "%s/etc", tmp);
  mkdir(etc, 0755);
  /* Has to be set before the first export is called, or the library would look for its settings
     beside its own file. */
  setenv("KV_MACHINE_CONFIG", etc, 1);
  WriteSettings(NULL);

  TestVariablesAndCapacity();
  TestRootDir();
  TestSimulatorVersions();
  TestSailingVersion();
  TestFileTypesAndFolders();

  dlclose(lib);
  char command[128];
  snprintf(command, sizeof command, "rm -rf '%s'", tmp);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", tmp);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  else fprintf(stderr, "all checks passed\n");
  return failures ? 1 : 0;
}
