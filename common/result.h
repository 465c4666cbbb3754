#pragma once

#include <cstdint>

namespace pellux {

// Results across component boundaries follow the HRESULT convention: 0 success, 1 success
// with a "false" meaning, negative values failures.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT E_POINTER = int32_t(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
// The connection point has no sink with that cookie, or cannot take one more.
constexpr HRESULT CONNECT_E_NOCONNECTION = int32_t(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = int32_t(0x80040201u);
// A component library or its factory could not be found.
constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154u);

constexpr bool succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool failed(HRESULT hr) {
    return hr < 0;
}

// The text the system would give for a result code, for the debug output.
const char* resultText(HRESULT hr);

}  // namespace pellux
