#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "result.h"

namespace pellux {

// Keeps the sinks connected to one event interface. Events go to every sink in connection
// order; cookies start at 1 and are never reused within one connection point.
template <typename Sink>
class ConnectionPoint {
public:
    HRESULT advise(Sink* sink, uint32_t* cookie) {
        if (sink == nullptr || cookie == nullptr)
            return E_POINTER;
        uint32_t c = ++m_lastCookie;
        m_sinks.emplace_back(c, sink);
        *cookie = c;
        return S_OK;
    }

    HRESULT unadvise(uint32_t cookie) {
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->first == cookie) {
                m_sinks.erase(it);
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // Calls fn(sink) for every connected sink. A sink may disconnect while an event runs, so
    // the list is copied first.
    template <typename Fn>
    void fire(Fn&& fn) const {
        auto sinks = m_sinks;
        for (auto& entry : sinks)
            fn(entry.second);
    }

    bool empty() const { return m_sinks.empty(); }

private:
    std::vector<std::pair<uint32_t, Sink*>> m_sinks;
    uint32_t m_lastCookie = 0;
};

}  // namespace pellux
