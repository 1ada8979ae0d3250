// The notes every editor in the comparison opens: a short and a long markdown
// note and a file of each common code language, as people keep them in a vault.
// Each starts with a line the editor colours, and holds no tabs.

const paragraph = 'Some words of a note, with a [[link]] here and a #tag there, as notes have. '.repeat(3);

function markdown(sections: number): string {
  const parts = ['# Typing and reading', ''];
  for (let i = 0; i < sections; i++) {
    parts.push(`## Section ${i}`, '', paragraph, '', `- item ${i} with [[another note]] and **bold** words`, `- a second item, _emphasis_ and \`code\``, '');
    if (i % 5 === 4) parts.push('```ts', `const answer${i} = compute(${i}, "text");`, '```', '');
    if (i % 7 === 6) parts.push('> A quoted line with a [link](https://example.com/page).', '');
  }
  return parts.join('\n');
}

function typescript(blocks: number): string {
  const parts = ['// Notes on the importer, kept beside the code they explain.', "import { readFile } from 'node:fs/promises';", ''];
  for (let i = 0; i < blocks; i++) {
    parts.push(
      `/** Reads record ${i} and answers its fields, or null when it is malformed. */`,
      `export async function readRecord${i}(path: string, limit = ${i * 10}): Promise<Record<string, string> | null> {`,
      `  const text = await readFile(path, 'utf8');`,
      `  const fields = text.split('\\n').slice(0, limit).map((line) => line.split('='));`,
      `  if (fields.some((pair) => pair.length !== 2)) return null;`,
      `  return Object.fromEntries(fields.map(([key, value]) => [key.trim(), value.trim()]));`,
      '}',
      '',
    );
  }
  return parts.join('\n');
}

function javascript(blocks: number): string {
  const parts = ['// A small helper script for the weekly export.', "const path = require('node:path');", ''];
  for (let i = 0; i < blocks; i++) {
    parts.push(
      `function exportWeek${i}(entries, options = { week: ${i}, format: 'csv' }) {`,
      `  const rows = entries.filter((entry) => entry.week === options.week);`,
      `  return rows.map((row) => [row.name, row.hours * 1.5, path.basename(row.file)].join(','));`,
      '}',
      `module.exports.exportWeek${i} = exportWeek${i};`,
      '',
    );
  }
  return parts.join('\n');
}

function sql(blocks: number): string {
  const parts = ['-- Queries for the monthly report.', ''];
  for (let i = 0; i < blocks; i++) {
    parts.push(
      `SELECT c.name, COUNT(o.id) AS orders_${i}, SUM(o.total) AS revenue`,
      'FROM customers AS c',
      "LEFT JOIN orders AS o ON o.customer_id = c.id AND o.status <> 'cancelled'",
      `WHERE c.created_at >= DATE '2024-0${(i % 9) + 1}-01'`,
      'GROUP BY c.name',
      `HAVING COUNT(o.id) > ${i}`,
      'ORDER BY revenue DESC;',
      '',
    );
  }
  return parts.join('\n');
}

function html(blocks: number): string {
  const parts = ['<!doctype html>', '<html lang="en">', '<head>', '  <meta charset="utf-8">', '  <title>Project page</title>', '</head>', '<body>'];
  for (let i = 0; i < blocks; i++) {
    parts.push(
      `  <section id="part-${i}" class="card">`,
      `    <h2>Part ${i}</h2>`,
      `    <p>Some words of the page, with <a href="notes/part-${i}.html">a link</a> and <em>emphasis</em>.</p>`,
      '    <ul><li>first</li><li>second</li></ul>',
      '  </section>',
    );
  }
  parts.push('</body>', '</html>', '');
  return parts.join('\n');
}

function css(blocks: number): string {
  const parts = ['/* The site\'s styles: cards, lists and links. */', ''];
  for (let i = 0; i < blocks; i++) {
    parts.push(
      `.card-${i} > h2, .card-${i}:hover {`,
      `  margin: ${i % 8}px 0 12px;`,
      '  color: #2a2722;',
      `  background: linear-gradient(90deg, rgba(0, 0, 0, 0.${i % 10}), transparent);`,
      '  font: 600 15px/1.4 system-ui, sans-serif;',
      '}',
      '',
    );
  }
  return parts.join('\n');
}

export interface BenchNote {
  name: string;
  label: string;
  text: string;
}

export const BENCH_NOTES: BenchNote[] = [
  { name: 'note.md', label: 'markdown, 3 KB', text: markdown(8) },
  { name: 'long.md', label: 'markdown, 400 KB', text: markdown(1200) },
  { name: 'importer.ts', label: 'TypeScript', text: typescript(40) },
  { name: 'export.js', label: 'JavaScript', text: javascript(60) },
  { name: 'report.sql', label: 'SQL', text: sql(60) },
  { name: 'page.html', label: 'HTML', text: html(80) },
  { name: 'site.css', label: 'CSS', text: css(80) },
];
