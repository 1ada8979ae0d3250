// What an editor costs in shipped bytes: the files a chunk needs before it runs
// (its static imports, their styles and assets), read from a Vite manifest.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

export interface ManifestChunk {
  file: string;
  imports?: string[];
  dynamicImports?: string[];
  css?: string[];
  assets?: string[];
}
export type Manifest = Record<string, ManifestChunk>;

/**
 * The output files of `starts` and everything they load before running; with
 * `lazy`, also every chunk they may load later. Each file counted once.
 */
export function filesNeeded(manifest: Manifest, starts: string[], lazy = false): string[] {
  const files = new Set<string>();
  const seen = new Set<string>();
  const visit = (key: string) => {
    const chunk = manifest[key];
    if (!chunk) throw new Error(`no chunk ${key} in the manifest`);
    if (seen.has(key)) return;
    seen.add(key);
    for (const file of [chunk.file, ...(chunk.css ?? []), ...(chunk.assets ?? [])]) files.add(file);
    for (const next of chunk.imports ?? []) visit(next);
    if (lazy) for (const next of chunk.dynamicImports ?? []) visit(next);
  };
  starts.forEach(visit);
  return [...files].sort();
}

/** Total bytes of `files` under `dir`, as stored and gzip-compressed each. */
export function bytesOf(dir: string, files: string[]): { raw: number; gzip: number } {
  let raw = 0;
  let gzip = 0;
  for (const file of files) {
    const bytes = readFileSync(join(dir, file));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

/** The one manifest key that matches `pattern`. */
export function keyMatching(manifest: Manifest, pattern: RegExp): string {
  const keys = Object.keys(manifest).filter((key) => pattern.test(key));
  if (keys.length !== 1) throw new Error(`${keys.length} manifest keys match ${pattern}: ${keys.slice(0, 5).join(', ')}`);
  return keys[0];
}
