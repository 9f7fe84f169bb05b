// A Tesseract model file (".traineddata", as Tesseract's TessdataManager writes it): a 32-bit
// count of component slots, one 64-bit offset per slot (-1 for an absent component), then the
// components in slot order, all little-endian. Slot 0 is the language's config file, one
// "name value" line per engine parameter.

const CONFIG_SLOT = 0;

/** The model with the config lines that set any of `names` left out; other lines and components stay. */
export function withoutConfigParameters(model: Uint8Array, names: ReadonlySet<string>): Uint8Array {
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  const count = model.byteLength >= 4 ? view.getInt32(0, true) : -1;
  const header = 4 + 8 * count;
  if (count <= CONFIG_SLOT || header > model.byteLength) throw new Error("not a Tesseract model file");
  const offsets = Array.from({ length: count }, (_, slot) => Number(view.getBigInt64(4 + 8 * slot, true)));
  if (offsets.some((offset) => offset !== -1 && (offset < header || offset > model.byteLength))) {
    throw new Error("not a Tesseract model file");
  }
  const start = offsets[CONFIG_SLOT];
  if (start === -1) return model;
  const end = Math.min(model.byteLength, ...offsets.filter((offset, slot) => slot !== CONFIG_SLOT && offset >= start));

  const lines = new TextDecoder().decode(model.subarray(start, end)).split("\n");
  const kept = lines.filter((line) => !names.has(line.trim().split(/\s+/)[0]));
  const config = new TextEncoder().encode(kept.join("\n"));
  const shift = config.byteLength - (end - start);

  const result = new Uint8Array(model.byteLength + shift);
  result.set(model.subarray(0, start));
  result.set(config, start);
  result.set(model.subarray(end), start + config.byteLength);
  const written = new DataView(result.buffer);
  offsets.forEach((offset, slot) => {
    if (slot !== CONFIG_SLOT && offset >= end) written.setBigInt64(4 + 8 * slot, BigInt(offset + shift), true);
  });
  return result;
}
