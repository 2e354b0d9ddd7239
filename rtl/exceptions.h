// Exception classes of the run-time and of the library, with the run-time's own texts.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace rtl {

// Base of every exception the library raises; carries the message text as it is shown.
class Exception : public std::exception {
public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define RTL_EXCEPTION(Name, Base, DefaultText)                  \
  class Name : public Base {                                    \
  public:                                                       \
    Name() : Base(DefaultText) {}                               \
    explicit Name(std::string Msg) : Base(std::move(Msg)) {}    \
  }

RTL_EXCEPTION(EIntError, Exception, "Integer error");
RTL_EXCEPTION(EIntOverflow, EIntError, "Integer overflow");
RTL_EXCEPTION(EDivByZero, EIntError, "Division by zero");
RTL_EXCEPTION(ERangeError, EIntError, "Range check error");
RTL_EXCEPTION(EMathError, Exception, "Floating point error");
RTL_EXCEPTION(EInvalidOp, EMathError, "Invalid floating point operation");
RTL_EXCEPTION(EZeroDivide, EMathError, "Floating point division by zero");
RTL_EXCEPTION(EOverflow, EMathError, "Floating point overflow");
RTL_EXCEPTION(EUnderflow, EMathError, "Floating point underflow");
RTL_EXCEPTION(EConvertError, Exception, "Conversion error");
RTL_EXCEPTION(EListError, Exception, "List error");
RTL_EXCEPTION(EAbstractError, Exception, "Abstract Error");
RTL_EXCEPTION(EOutOfMemory, Exception, "Out of memory");
RTL_EXCEPTION(EInOutError, Exception, "I/O error");
RTL_EXCEPTION(EStreamError, Exception, "Stream error");
RTL_EXCEPTION(EReadError, EStreamError, "Stream read error");
RTL_EXCEPTION(EWriteError, EStreamError, "Stream write error");
RTL_EXCEPTION(EFOpenError, EStreamError, "Cannot open file");
RTL_EXCEPTION(EFCreateError, EStreamError, "Cannot create file");

#undef RTL_EXCEPTION

// An operating-system call failed; carries the system's error code.
class EOSError : public Exception {
public:
  explicit EOSError(uint32_t Code);
  EOSError(uint32_t Code, std::string Msg) : Exception(std::move(Msg)), ErrorCode(Code) {}
  uint32_t ErrorCode = 0;
};

// Raises EOSError for the calling thread's last platform error.
[[noreturn]] void RaiseLastOSError();

// "List index out of bounds (%d)"
[[noreturn]] void RaiseListIndexError(int64_t Index);

}  // namespace rtl

// The library's own exception class: no fields beyond the message.
class EHalvenmoricException : public rtl::Exception {
public:
  explicit EHalvenmoricException(std::string Msg) : rtl::Exception(std::move(Msg)) {}
};
