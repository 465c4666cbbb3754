/*
 * Maps the HRESULT codes declared in result.h to fixed English message text for the debug output.
 */
#include "result.h"

namespace pellux {

const char* resultText(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "The operation completed successfully.";
        case S_FALSE:
            return "Success (false).";
        case E_FAIL:
            return "Unspecified error";
        case E_NOINTERFACE:
            return "No such interface supported";
        case E_POINTER:
            return "Invalid pointer";
        case E_OUTOFMEMORY:
            return "Not enough memory resources are available.";
        case E_INVALIDARG:
            return "The parameter is incorrect.";
        case CONNECT_E_NOCONNECTION:
            return "No connection for this connection ID";
        case CONNECT_E_ADVISELIMIT:
            return "Advise limit reached";
        case REGDB_E_CLASSNOTREG:
            return "Class not registered";
        // Every other code, success values such as 2 included, gets this text; all returned
        // strings are literals valid for the program's lifetime.
        default:
            return "Unknown error";
    }
}

}  // namespace pellux
