#pragma once
// Whether a caught error is Asio's "operation aborted": how an operation ends when its caller
// cancelled it, as opposed to a failure of its own.

#include <exception>

namespace wren {

/// True for a `boost::system::system_error` whose code is `operation_aborted`; false for any other
/// error and for null.
bool isOperationAborted(const std::exception_ptr& error);

}  // namespace wren
