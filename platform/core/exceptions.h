// The runtime's exception classes.
//
// Every error the system raises derives from Exception, which carries the
// message and answers its class name, because error reports print
// "ClassName: message". Subsystems declare their own classes with
// KV_EXCEPTION(EName, EBase).
#pragma once

#include <exception>
#include <string>

#include "platform/core/format.h"

// Base of the runtime's errors. It holds nothing but the finished text, so anything a report needs
// must be formatted in when the exception is made, or added later through SetMessage.
class Exception : public std::exception {
 public:
  // Takes the text as it stands: a lone string literal also lands here, because the formatting
  // constructor needs at least one argument. A percent sign in such a message is therefore not
  // read as a format.
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  template <class... Args>
    requires(sizeof...(Args) > 0)
  Exception(const char* fmt, const Args&... args) : FMessage(Format(fmt, args...)) {}

  // The reference follows later SetMessage calls; copy the string to keep the earlier text.
  const std::string& Message() const noexcept { return FMessage; }
  // Lets a handler add context and rethrow the same object with a bare throw, which keeps its
  // class. TReader::ReadProperty does this to name the failing property.
  void SetMessage(std::string message) { FMessage = std::move(message); }
  // The pointer belongs to FMessage, so it holds until SetMessage is called or the exception is
  // destroyed.
  const char* what() const noexcept override { return FMessage.c_str(); }
  // KV_EXCEPTION overrides this for each class it declares. A class derived by hand without an
  // override would answer its base's name in reports.
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

// Inheriting the constructors gives a new class both the plain and the formatting form, and #Name
// makes the reported name follow the declared one. Default visibility exports the type
// information, so a handler in one shared library can catch what another throws even when symbols
// are hidden by default. Base must itself derive from Exception, for the override to have
// something to override.
#define KV_EXCEPTION(Name, Base)                                        \
  class __attribute__((visibility("default"))) Name : public Base {     \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const noexcept override { return #Name; }   \
  };

// Silent exception: ends an operation without an error report.
KV_EXCEPTION(EAbort, Exception)
KV_EXCEPTION(EConvertError, Exception)
KV_EXCEPTION(EOutOfMemory, Exception)
KV_EXCEPTION(EInvalidCast, Exception)
KV_EXCEPTION(EInvalidPointer, Exception)
KV_EXCEPTION(EInvalidOperation, Exception)
KV_EXCEPTION(EInvalidArgument, Exception)
KV_EXCEPTION(ENotSupportedException, Exception)
KV_EXCEPTION(EAssertionFailed, Exception)
KV_EXCEPTION(EOSError, Exception)
KV_EXCEPTION(EInOutError, Exception)
KV_EXCEPTION(EListError, Exception)
KV_EXCEPTION(EStringListError, Exception)
KV_EXCEPTION(EComponentError, Exception)
KV_EXCEPTION(EPropertyError, Exception)

KV_EXCEPTION(EIntError, Exception)
KV_EXCEPTION(EDivByZero, EIntError)
KV_EXCEPTION(ERangeError, EIntError)
KV_EXCEPTION(EIntOverflow, EIntError)

// Floating-point faults. Exceptions stay masked on this platform; code that
// relies on a trapped fault checks the operands and raises these itself.
KV_EXCEPTION(EMathError, Exception)
KV_EXCEPTION(EInvalidOp, EMathError)
KV_EXCEPTION(EZeroDivide, EMathError)
KV_EXCEPTION(EOverflow, EMathError)
KV_EXCEPTION(EUnderflow, EMathError)

KV_EXCEPTION(EExternal, Exception)
KV_EXCEPTION(EAccessViolation, EExternal)

KV_EXCEPTION(EStreamError, Exception)
KV_EXCEPTION(EFCreateError, EStreamError)
KV_EXCEPTION(EFOpenError, EStreamError)
KV_EXCEPTION(EFilerError, EStreamError)
KV_EXCEPTION(EReadError, EFilerError)
KV_EXCEPTION(EWriteError, EFilerError)
KV_EXCEPTION(EClassNotFound, EFilerError)
KV_EXCEPTION(EMethodNotFound, EFilerError)
KV_EXCEPTION(EInvalidImage, EFilerError)

// The runtime's standard texts (printf formats where they take arguments).
namespace RtlConsts {
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s.";
// TReader raises this for a stream that ends early and also for a stored length that is negative
// or exceeds the bytes left.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
// The file name comes first, then the reason as a sentence of its own.
inline constexpr const char* SFCreateError = "Cannot create file \"%s\". %s";
inline constexpr const char* SFOpenError = "Cannot open file \"%s\". %s";
inline constexpr const char* SMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* SInvalidImage = "Invalid stream format";
inline constexpr const char* SClassNotFound = "Class %s not found";
// TReader passes the one path segment that failed, not the whole dotted path; the path is added by
// SPropertyException.
inline constexpr const char* SUnknownProperty = "Property %s does not exist";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SInvalidPropertyType = "Invalid property type: %s";
// Takes owner path, separator, property path and reason; the separator is "." or empty when there
// is no owner path. "Form1", ".", "Width" and a reason give "Error reading Form1.Width: ...".
// TReader::ReadProperty recognises an already wrapped message by the opening "Error reading ", so
// that wording and the test there must change together.
inline constexpr const char* SPropertyException = "Error reading %s%s%s: %s";
inline constexpr const char* SInvalidPropertyPath = "Invalid property path";
inline constexpr const char* SInvalidString = "Invalid string constant";
inline constexpr const char* SInvalidBinary = "Invalid binary value";
inline constexpr const char* SIdentifierExpected = "Identifier expected";
inline constexpr const char* SStringExpected = "String expected";
inline constexpr const char* SNumberExpected = "Number expected";
inline constexpr const char* SCharExpected = "''%s'' expected";
inline constexpr const char* SSymbolExpected = "%s expected";
inline constexpr const char* SParseError = "%s on line %d";
inline constexpr const char* SUnresolvedReference = "Unresolved reference to %s";
inline constexpr const char* SDuplicateName = "A component named %s already exists";
inline constexpr const char* SInvalidName = "''%s'' is not a valid component name";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";
inline constexpr const char* SListCountError = "List count out of bounds (%d)";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidGUID = "'%s' is not a valid GUID value";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SDivByZero = "Division by zero";
inline constexpr const char* SRangeError = "Range check error";
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SZeroDivide = "Floating point division by zero";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SUnderflow = "Floating point underflow";
inline constexpr const char* SInvalidCast = "Invalid class typecast";
inline constexpr const char* SAccessViolation = "Access violation";
inline constexpr const char* SAssertionFailed = "Assertion failed";
}  // namespace RtlConsts
