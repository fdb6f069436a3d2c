// Boat files, the boat list and the lookup of files named inside a boat.
//
// A boat file is an object file whose header names the file type
// "Korvaal Boat 1.00" and whose body is one TBoat with its parts as nested
// objects (TBoat::CreateFromFile). The boat list holds the boats of a
// session and the active one.
#pragma once

#include <optional>
#include <string>

#include "foundation/fast_list.h"
#include "platform/core/delegates.h"
#include "platform/core/object.h"

class TBoat;
class TDXComponent;

class TBoatList : public TObject {
  KV_CLASS(TBoatList, TObject)
 public:
  TBoatList() = default;
  // Frees every boat still in the list, last to first.
  ~TBoatList() override;

  // Appends Boat, makes this its list and places it in Scene.
  void AddBoat(TDXComponent* Scene, TBoat* Boat, double X, double Y, double Heading);
  // Only for a boat of this list; the active boat becomes null with it.
  void RemoveBoat(TBoat* Boat);
  int32_t GetCount() const noexcept { return FBoats ? FBoats->Count() : 0; }
  // Unchecked index.
  TBoat* GetBoat(int32_t Index) const noexcept { return FBoats->Get<TBoat>(Index); }
  TBoat* ActiveBoat() const noexcept { return FActiveBoat; }
  // Fires OnChange when the value changes.
  void SetActiveBoat(TBoat* Value);

  TDelegate<void(TBoatList* Sender)> OnChange;

 private:
  TFastList* FBoats = nullptr;
  TBoat* FActiveBoat = nullptr;
};

// The real path of a file named inside a boat (Name, a Windows path whose
// name part only counts), looked up under ResourceFolder, which must lie
// inside the boat's folder BoatFolder; letter case may differ. Nothing when
// the file does not exist or would leave the boat's folder.
std::optional<std::string> ResolveBoatFile(const std::string& BoatFolder, const std::string& ResourceFolder,
                                           const std::string& Name);
// The name part of a Windows or POSIX path.
std::string BoatFileNamePart(const std::string& Path);
// Refuses (Exception naming FileName, the part, the key, the value and the
// bound) a boat whose file holds a class where no boat file holds it (a
// crew member, a boat among the parts), whose parts publish a number that
// is not finite or beyond the range of what it measures (each published
// number says so where it is declared), or that her own hulls could not
// carry: a mass, a tank's room or its fluid's weight, a screw's size. Run
// when a boat file has been read.
void CheckBoatValues(TBoat& Boat, const std::string& FileName);
