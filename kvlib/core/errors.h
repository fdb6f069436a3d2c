// The library's exception classes.
//
// Every library error is one of these, thrown by value; exports never catch
// them, so they reach the caller. They derive from the runtime's Exception
// (through EException) so that a program's error report catches library
// errors like its own and prints "ClassName: message". Messages name the
// operation first ("GetQuantityFactor: Quantities do not match.").
#pragma once

#include "kvlib/core/kvlib_api.h"
#include "platform/core/format.h"

// The runtime's Exception is header-only; its type information must stay
// visible even when this header is first seen inside the hidden-visibility
// library build, or a catch (Exception&) in a program would miss our throws.
#pragma GCC visibility push(default)
#include "platform/core/exceptions.h"
#pragma GCC visibility pop

namespace kvlib {

// Base of every library error; what() returns the message text.
KV_EXCEPTION(EException, Exception)
KV_EXCEPTION(EDateTimeError, EException)
KV_EXCEPTION(ELinkListError, EException)
KV_EXCEPTION(EStreamError, EException)
KV_EXCEPTION(EUnitConvertError, EException)
KV_EXCEPTION(EListError, EException)
KV_EXCEPTION(EArrayError, EException)
KV_EXCEPTION(EQNC2ChartError, EException)

// Geodesy errors carry a code saying which kind of failure it was.
class KVLIB_API EGeodeticsError : public EException {
 public:
  enum : int {
    ecNotImplemented = 1,
    ecEllipsoidNotFound = 2,
    ecDatumNotFound = 3,
    ecCalibrationStatus = 4,
  };
  EGeodeticsError(int code, std::string message) : EException(std::move(message)), FCode(code) {}
  int Code() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "EGeodeticsError"; }

 private:
  int FCode;
};

}  // namespace kvlib
