#pragma once

// The four component interfaces. Method order is that of the design; every request entry
// takes a numbered request, a pointer to a caller-owned record (or a small value) and a
// pointer to a signed 32-bit in/out value.

#include <cstdint>

#include "result.h"

namespace pellux {

// Base of every component object: lifetime is owned by whoever created it.
class IComponent {
public:
    virtual ~IComponent() = default;
};

class IMainCtrlEvents {
public:
    virtual HRESULT CtrlEventService(int32_t nID) = 0;

protected:
    ~IMainCtrlEvents() = default;
};

class IMainCtrlHandler : public IComponent {
public:
    virtual HRESULT RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Advise(IMainCtrlEvents* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IProtocolEvents {
public:
    virtual HRESULT ProtocolEventService(int32_t nID, uint32_t dwIP) = 0;

protected:
    ~IProtocolEvents() = default;
};

class IProtocolHandler : public IComponent {
public:
    virtual HRESULT RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                           int32_t* pnRsvd) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Advise(IProtocolEvents* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IEntityEvents {
public:
    virtual HRESULT EntityEventService(int32_t nID, uint32_t dwIP) = 0;

protected:
    ~IEntityEvents() = default;
};

class IEntityHandler : public IComponent {
public:
    virtual HRESULT RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Advise(IEntityEvents* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IClientUIEvents {
public:
    virtual HRESULT UIEventService(int32_t nID, uint32_t dwIP) = 0;

protected:
    ~IClientUIEvents() = default;
};

class IClientUIHandler : public IComponent {
public:
    virtual HRESULT RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Advise(IClientUIEvents* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

// Library file names and the one factory each exports: extern "C" IComponent* <symbol>().
inline constexpr const char* kMainCtrlLibrary = "libpxcmainctrl.so";
inline constexpr const char* kProtocolLibrary = "libpxcprotocol.so";
inline constexpr const char* kEntityLibrary = "libpxcentity.so";
inline constexpr const char* kClientUILibrary = "libpxclientui.so";
inline constexpr const char* kFactorySymbolName = "pelluxCreateComponent";

}  // namespace pellux
