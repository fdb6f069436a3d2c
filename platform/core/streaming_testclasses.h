// A small family of streamable test classes that together use every kind
// of published property, a collection, DefineProperties data (a list and a
// binary value), a by-name reference and a parent tree. Included by the
// streaming tests, which share a test program: its metaclasses are inline.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/classes.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

enum class TFruit : uint8_t { frApple, frPear, frPlum };
using enum TFruit;
KV_DECLARE_ENUM_INFO(TFruit)
inline KV_IMPLEMENT_ENUM_INFO(TFruit, "frApple", "frPear", "frPlum")
using TFruits = TEnumSet<TFruit>;

// Events of a load, in order, for tests that check the protocol.
inline std::vector<std::string>& TestLog() {
  // A static inside an inline function is one object for the whole program, so the test sources
  // that include this header see the same log. Entries pile up until a test clears them.
  static std::vector<std::string> log;
  return log;
}

class TTestItem : public TCollectionItem {
  KV_CLASS(TTestItem, TCollectionItem)
 public:
  float Period = 0;
  uint8_t Red = 0;
  std::string Label;
};

// The list is built on the first call and lives until the program ends, so its address can be
// kept. Each property names its field twice, for reading and for writing.
inline const TPropList* TestItemProps() {
  static const TPropList list{
      Prop::Float("Period", &TTestItem::Period, &TTestItem::Period),
      Prop::Ordinal("Red", &TTestItem::Red, &TTestItem::Red),
      Prop::String("Label", &TTestItem::Label, &TTestItem::Label),
  };
  return &list;
}
inline KV_IMPLEMENT_CLASS_PROPS(TTestItem, TCollectionItem, &TestItemProps)

// An owned sub-object streamed inline as "Font.*", with a defined list
// value of its own.
class TTestFont : public TPersistent {
  KV_CLASS(TTestFont, TPersistent)
 public:
  // The same 10 is given in the descriptor of Height in TestFontProps; change both together.
  int32_t Height = 10;
  std::string FontName;
  std::vector<int32_t> Widths;

 protected:
  // The last argument tells whether there is anything to write, so it is false for an empty list.
  void DefineProperties(TFiler& Filer) override {
    Filer.DefineProperty("Widths", MakeDelegate<&TTestFont::ReadWidths>(this),
                         MakeDelegate<&TTestFont::WriteWidths>(this), !Widths.empty());
  }

 private:
  // Empties the list first, so values from the stream replace the old ones instead of following
  // them. The end marker is consumed by ReadListEnd; without it the reader would stand at the
  // wrong place for the next property.
  void ReadWidths(TReader& Reader) {
    Widths.clear();
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) Widths.push_back(Reader.ReadInteger());
    Reader.ReadListEnd();
  }
  void WriteWidths(TWriter& Writer) {
    Writer.WriteListBegin();
    for (int32_t w : Widths) Writer.WriteInteger(w);
    Writer.WriteListEnd();
  }
};

inline const TPropList* TestFontProps() {
  static const TPropList list{
      Prop::Integer("Height", &TTestFont::Height, &TTestFont::Height, 10),
      Prop::String("FontName", &TTestFont::FontName, &TTestFont::FontName),
  };
  return &list;
}
inline KV_IMPLEMENT_CLASS_PROPS(TTestFont, TPersistent, &TestFontProps)

class TTestPart : public TComponent {
  KV_CLASS(TTestPart, TComponent)
 public:
  // The collection is told to make TTestItem objects and gets this part as its owner.
  explicit TTestPart(TComponent* AOwner) : TComponent(AOwner), FPeriods(TTestItem::StaticClassInfo(), this) {}
  // Deletes the children whoever owns them. Each child's destructor calls SetParent(nullptr),
  // which erases it from FChildren, and that is what ends the loop: with children A and B, B goes
  // first, then A, then the list is empty. The part then leaves its own parent and gives up its
  // buddy, so no other part keeps a pointer to it through these links.
  ~TTestPart() override {
    Destroying();
    while (!FChildren.empty()) delete FChildren.back();
    SetParent(nullptr);
    SetBuddy(nullptr);
  }

  int32_t Count = 3;
  uint32_t Version = 0;
  int64_t Big = 0;
  bool Flag = false;
  TFruit Fruit = frApple;
  TFruits Basket;
  float Mass = 0;
  double Length = 0;
  Extended Precise = 0;
  std::string Caption;
  std::vector<float> Samples;
  std::string Blob;
  // Seen in Loaded: whether Buddy was already fixed up.
  bool BuddyAtLoaded = false;

  // Points at a member, so the caller must not delete it; the same holds for Periods.
  TTestFont* Font() { return &FFont; }
  TCollection* Periods() { return &FPeriods; }
  TTestPart* Buddy() const { return FBuddy; }
  // Withdraws the request at the old buddy before asking the new one to report its end.
  // Notification relies on this to clear FBuddy. Null is accepted and simply drops the reference.
  void SetBuddy(TTestPart* Value) {
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = Value;
    if (FBuddy) FBuddy->FreeNotification(this);
  }
  // A caption of "-" stands for "do not store", which lets a test drive the StoredIf condition of
  // the property from its value.
  bool IsCaptionStored() const { return Caption != "-"; }

  // The parent tree, independent of ownership.
  TTestPart* Parent() const { return FParent; }
  const std::vector<TTestPart*>& Children() const { return FChildren; }
  // Setting the same parent again returns early, which keeps the part's place among its siblings.
  // Otherwise it is taken from the old list and added at the end of the new one, so FParent and
  // FChildren always agree.
  void SetParent(TTestPart* Value) {
    if (Value == FParent) return;
    if (FParent) std::erase(FParent->FChildren, this);
    FParent = Value;
    if (FParent) FParent->FChildren.push_back(this);
  }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* Value) override { SetParent(DynamicCast<TTestPart>(Value)); }
  // Passes on only children owned by Root. A child placed in this part but owned by another
  // component is left out.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override {
    TComponent::GetChildren(Proc, Root);
    for (TTestPart* c : FChildren)
      if (c->Owner() == Root) Proc(c);
  }

  // The state and the buddy are recorded before the inherited call, so they show how things stood
  // on entry. A part named P that is still loading logs "Loaded P loading".
  void Loaded() override {
    TestLog().push_back("Loaded " + Name() + (ComponentState().Contains(csLoading) ? " loading" : ""));
    BuddyAtLoaded = FBuddy != nullptr;
    TComponent::Loaded();
  }
  // Clears the field directly and not through SetBuddy, which would call back into a component
  // that is just being removed.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }

 protected:
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    Filer.DefineProperty("Samples", MakeDelegate<&TTestPart::ReadSamples>(this),
                         MakeDelegate<&TTestPart::WriteSamples>(this), !Samples.empty());
    Filer.DefineBinaryProperty("Blob", MakeDelegate<&TTestPart::ReadBlob>(this),
                               MakeDelegate<&TTestPart::WriteBlob>(this), !Blob.empty());
  }

 private:
  void ReadSamples(TReader& Reader) {
    Samples.clear();
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) Samples.push_back(Reader.ReadSingle());
    Reader.ReadListEnd();
  }
  void WriteSamples(TWriter& Writer) {
    Writer.WriteListBegin();
    for (float s : Samples) Writer.WriteSingle(s);
    Writer.WriteListEnd();
  }
  // The stream holds nothing but the blob, so its size is the length: a 5-byte stream gives a
  // 5-character Blob. Zero bytes survive because the length is never taken from the contents.
  void ReadBlob(TStream& Stream) {
    Blob.assign(static_cast<size_t>(Stream.Size()), '\0');
    Stream.ReadBuffer(Blob.data(), Stream.Size());
  }
  void WriteBlob(TStream& Stream) { Stream.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }

  TTestFont FFont;
  TCollection FPeriods;
  // FBuddy and FParent are plain references and are never deleted through this part, whereas the
  // parts in FChildren are.
  TTestPart* FBuddy = nullptr;
  TTestPart* FParent = nullptr;
  std::vector<TTestPart*> FChildren;
};

// Font and Periods have a getter only, since they are members that exist as long as the part and
// are filled in place. The defaults given here, such as 3 for Count, repeat the initial values of
// the fields and have to change with them.
inline const TPropList* TestPartProps() {
  static const TPropList list{
      Prop::Integer("Count", &TTestPart::Count, &TTestPart::Count, 3),
      Prop::Ordinal("Version", &TTestPart::Version, &TTestPart::Version),
      Prop::Int64("Big", &TTestPart::Big, &TTestPart::Big, 0),
      Prop::Bool("Flag", &TTestPart::Flag, &TTestPart::Flag, false),
      Prop::Enum("Fruit", &TTestPart::Fruit, &TTestPart::Fruit, frApple),
      Prop::Set("Basket", &TTestPart::Basket, &TTestPart::Basket, TFruits()),
      Prop::Float("Mass", &TTestPart::Mass, &TTestPart::Mass),
      Prop::Float("Length", &TTestPart::Length, &TTestPart::Length),
      Prop::Float("Precise", &TTestPart::Precise, &TTestPart::Precise),
      Prop::String("Caption", &TTestPart::Caption, &TTestPart::Caption).StoredIf(&TTestPart::IsCaptionStored),
      Prop::Class("Font", &TTestPart::Font),
      Prop::Component("Buddy", &TTestPart::Buddy, &TTestPart::SetBuddy),
      Prop::Collection("Periods", &TTestPart::Periods),
  };
  return &list;
}
inline KV_IMPLEMENT_CLASS_PROPS(TTestPart, TComponent, &TestPartProps)

// A subclass with one more property, to show inherited descriptors.
class TTestBoat : public TTestPart {
  KV_CLASS(TTestBoat, TTestPart)
 public:
  using TTestPart::TTestPart;
  double Heading = 0;
};
// Lists only what the subclass adds; the rest is reached through the base class named in the macro
// below.
inline const TPropList* TestBoatProps() {
  static const TPropList list{Prop::Float("Heading", &TTestBoat::Heading, &TTestBoat::Heading)};
  return &list;
}
inline KV_IMPLEMENT_CLASS_PROPS(TTestBoat, TTestPart, &TestBoatProps)

inline void RegisterTestClasses() { RegisterClasses<TTestPart, TTestBoat>(); }
