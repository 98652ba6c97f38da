// Input operand of the frame readers: standard input for "-...", else the named file.
//
// Used by frameunpack and gridtiff.
#pragma once

#include "imageio/bytesource.h"

// The input of frameunpack and gridtiff: standard input when the operand begins with "-",
// else the named file opened for binary reading ("file not found." when it cannot be). A
// named file is closed when the object goes, also when the run ends with a message.
class TableInput {
 public:
  explicit TableInput(const char* operand);

  ByteSource& source() { return source_; }
  bool isStandardInput() const { return source_.IsStandardInput(); }

 private:
  ByteSource source_;
};
