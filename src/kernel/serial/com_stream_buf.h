#pragma once
/// A stream buffer without a buffer of its own over a byte device: every character put into the stream is written to
/// the device at once, one byte per write; in text mode a line feed goes as CR, LF. The serial log sink writes
/// through it. A device failure makes the stream bad instead of throwing into the writer.
#include <ios>
#include <streambuf>

#include "kernel/serial/com_device.h"

namespace os {

class CComStreamBuf : public std::streambuf {
public:
    CComStreamBuf(IComDevice& device, std::ios_base::openmode mode)
        : _device(device), _binary(mode & std::ios::binary) {}

protected:
    int_type overflow(int_type c) override;

private:
    bool _put(char c);
    IComDevice& _device;
    bool _binary;
};

}  // namespace os
