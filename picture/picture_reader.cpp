#include "picture_reader.h"

bool OpenPictureReader(ByteSource& source, const char* name, PictureReader& reader, PictureInfo& info,
                       std::string& refusal) {
  uint8_t signature[kPngSignatureSize];
  size_t got = ReadSourceAt(source, 0, signature, sizeof signature);
  reader.format = HasPngSignature(signature, got) ? PictureFormat::kPng : PictureFormat::kPcx;
  reader.source = &source;
  reader.name = name;
  if (reader.format == PictureFormat::kPng) return ReadPngHeader(source, name, reader.png, info, refusal);
  return ReadPcxHeader(source, name, reader.pcx, info, refusal);
}

bool ReadPictureRows(PictureReader& reader, uint8_t* rows, size_t count, std::string& refusal) {
  if (reader.format == PictureFormat::kPng) return ReadPngRows(reader.name, reader.png, rows, count, refusal);
  return ReadPcxRows(*reader.source, reader.name, reader.pcx, rows, count, refusal);
}
