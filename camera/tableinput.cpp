// Input operand of the frame readers: standard input for "-...", else the named file.
#include "camera/tableinput.h"

#include "imageio/error.h"

TableInput::TableInput(const char* operand)
    : source_(operand[0] == '-' ? ByteSource::StandardInput() : ByteSource::OpenFile(operand)) {
  if (!source_.IsOpen()) Error("file not found.");
}
