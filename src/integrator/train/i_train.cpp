#include "integrator/train/i_train.h"

// Defined here, not inline, so that the library exports them with the class's type information.
ITrain::ITrain() = default;
ITrain::ITrain(const ITrain&) = default;
ITrain& ITrain::operator=(const ITrain&) = default;
ITrain::~ITrain() = default;
