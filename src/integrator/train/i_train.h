#pragma once
/// The abstract train of the library's exported interface. Nothing of the system derives from it or calls it: it is
/// there for hosts, which may derive their own trains from it. Its destructor is pure, so the class is abstract
/// while it declares no operation of its own.
#include "kelvo/api.h"

class KELVO_API ITrain {
public:
    ITrain();
    ITrain(const ITrain&);
    ITrain& operator=(const ITrain&);
    virtual ~ITrain() = 0;
};
