/// \file
/// Declaration helpers for platform interfaces and their handles.
#pragma once

#include "QOBBaseUnknown_var.h"

/// Declares the handle class `I_var` of interface `I`: a `QOBInterface_var<I>`
/// under the platform's name for it.
#define QOB_DECLARE_HANDLE(I)                        \
  class I##_var : public QOBInterface_var<I> {       \
   public:                                           \
    using QOBInterface_var<I>::QOBInterface_var;     \
    using QOBInterface_var<I>::operator=;            \
  }
