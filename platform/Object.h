#pragma once
// Common polymorphic base of the objects the program keeps in registries
// (named locks, process-wide caches): deleted through this base.
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject() = default;
};
