// Makes the site's page smaller as it is sent, without changing what it does:
// its inline scripts minified by terser (names within them shortened, dead
// code dropped, strings in single quotes), the comments of its
// HTML and its styles dropped, and the styles' indentation. The text of the
// page, its meta lines and its script files are left as they are (the build
// fills and checks those lines; the service worker reads the build's meta).
//   node minify-page.js PAGE.html      (rewrites PAGE.html; NODE_PATH finds terser)
'use strict';
const fs = require('node:fs');
const {minify} = require('terser');

async function Main(file) {
  const page = fs.readFileSync(file, 'utf8');
  // The page's parts in order: an inline script, a style, a comment, or the
  // HTML between them.
  const parts = page.split(/(<script>[\s\S]*?<\/script>|<style>[\s\S]*?<\/style>|<!--[\s\S]*?-->)/);
  const out = [];
  for (const part of parts) {
    if (part.startsWith('<script>')) {
      const code = part.slice('<script>'.length, -'</script>'.length);
      const result = await minify(code, {compress: {passes: 2}, mangle: true, format: {quote_style: 1}});
      out.push(`<script>${result.code}</script>`);
    } else if (part.startsWith('<style>')) {
      const css = part.slice('<style>'.length, -'</style>'.length)
        .replace(/\/\*[\s\S]*?\*\//g, '').replace(/\n\s*/g, '\n').replace(/\n+/g, '\n');
      out.push(`<style>${css}</style>`);
    } else if (!part.startsWith('<!--')) {
      out.push(part);
    }
  }
  // Lines left empty where a comment stood.
  fs.writeFileSync(file, out.join('').replace(/\n[ \t]*\n+/g, '\n'));
}

Main(process.argv[2]).catch(error => {
  console.error(`minify-page.js: ${error.message}`);
  process.exit(1);
});
