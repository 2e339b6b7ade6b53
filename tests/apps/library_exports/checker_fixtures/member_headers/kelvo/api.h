/*
 * Marks declarations as exported or hidden, whatever default -fvisibility sets.
 */
#pragma once
#define KELVO_API __attribute__((visibility("default")))
#define KELVO_LOCAL __attribute__((visibility("hidden")))
