#!/usr/bin/env node
// Makes one self-contained HTML file of the built page folder:
//
//     node tools/web/inline-page.js PAGE_DIR OUT.html
//
// Every stylesheet link and every script of PAGE_DIR/index.html is replaced
// by an inline block holding the file, and the page's Content-Security-Policy
// is rewritten to allow exactly those blocks by their sha256 hashes instead
// of the page's own files ('self'). Nothing else of the policy changes.
// Node 20, no packages.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

function fail(message) {
  process.stderr.write('inline-page: ' + message + '\n');
  process.exit(1);
}

function attribute(tag, name) {
  const m = new RegExp('\\s' + name + '\\s*=\\s*("([^"]*)"|\'([^\']*)\')', 'i').exec(tag);
  return m ? (m[2] !== undefined ? m[2] : m[3]) : null;
}

function hashOf(text) {
  return "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
}

// A local file named by the page: a plain relative name inside the folder.
function readLocal(dir, ref) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(ref) || ref.startsWith('/') || ref.includes('..') || ref.includes('?') || ref.includes('#')) {
    fail('not a file of the page folder: ' + ref);
  }
  const file = path.join(dir, ref);
  try {
    // The parser reads CR LF and CR as LF before a hash is taken of a block.
    return fs.readFileSync(file, 'utf8').replace(/\r\n?/g, '\n');
  } catch (e) {
    fail('cannot read ' + file + ': ' + e.message);
  }
  return '';
}

// Text that would end or confuse the inline block it is put into. Inside a
// script the sequences can stand only in strings and regular expressions,
// where the escaped forms mean the same characters.
function scriptBlockText(text, ref) {
  const safe = text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
  if (safe !== text) {
    process.stderr.write('inline-page: escaped "</script" or "<!--" in ' + ref + '\n');
  }
  return safe;
}

function styleBlockText(text, ref) {
  if (/<\/style/i.test(text)) {
    fail(ref + ' holds "</style", which would end its inline block');
  }
  return text;
}

function rewritePolicy(policy, scriptHashes, styleHashes) {
  const directives = policy.split(';').map((d) => d.trim()).filter((d) => d !== '');
  const seen = new Set();
  const out = directives.map((d) => {
    const words = d.split(/\s+/);
    const name = words[0].toLowerCase();
    seen.add(name);
    // The single file has no files of its own to load.
    let sources = words.slice(1).filter((s) => s.toLowerCase() !== "'self'");
    if (name === 'script-src') {
      sources = scriptHashes.concat(sources);
    } else if (name === 'style-src') {
      sources = styleHashes.concat(sources);
    }
    if (sources.length === 0) {
      sources = ["'none'"];
    }
    return name + ' ' + sources.join(' ');
  });
  if (!seen.has('script-src') || !seen.has('style-src')) {
    fail('the page\'s policy has no script-src or style-src to allow the inline blocks by');
  }
  return out.join('; ');
}

function main() {
  const args = process.argv.slice(2);
  if (args.length !== 2) {
    fail('usage: node inline-page.js PAGE_DIR OUT.html');
  }
  const [dir, outFile] = args;
  const indexFile = path.join(dir, 'index.html');
  let html;
  try {
    html = fs.readFileSync(indexFile, 'utf8');
  } catch (e) {
    fail('cannot read ' + indexFile + ': ' + e.message);
  }
  if (/\sstyle\s*=/i.test(html.replace(/<script[\s\S]*?<\/script>/gi, ''))) {
    fail('index.html has a style attribute, which a hashed policy refuses');
  }

  const scriptHashes = [];
  const styleHashes = [];
  let scripts = 0;
  let styles = 0;

  html = html.replace(/<link\b[^>]*>/gi, (tag) => {
    const rel = (attribute(tag, 'rel') || '').toLowerCase();
    if (rel !== 'stylesheet') {
      fail('a <link> that is not a stylesheet: ' + tag);
    }
    const ref = attribute(tag, 'href');
    const text = styleBlockText(readLocal(dir, ref), ref);
    styleHashes.push(hashOf(text));
    styles++;
    return '<style>' + text + '</style>';
  });

  html = html.replace(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi, (whole, attrs, body) => {
    const ref = attribute('<script ' + attrs + '>', 'src');
    if (ref === null) {
      if (body.trim() !== '') {
        fail('index.html has an inline script already; the page keeps its scripts in files');
      }
      return whole;
    }
    if (/\stype\s*=/i.test(attrs) && !/type\s*=\s*["']?text\/javascript/i.test(attrs)) {
      fail('a script of another type than a classic one: ' + whole);
    }
    const text = scriptBlockText(readLocal(dir, ref), ref);
    scriptHashes.push(hashOf(text));
    scripts++;
    return '<script>' + text + '</script>';
  });

  let policies = 0;
  html = html.replace(/<meta\b[^>]*http-equiv\s*=\s*["']content-security-policy["'][^>]*>/gi, (tag) => {
    const policy = attribute(tag, 'content');
    if (policy === null) {
      fail('a Content-Security-Policy without content');
    }
    policies++;
    return '<meta http-equiv="Content-Security-Policy" content="' + rewritePolicy(policy, scriptHashes, styleHashes) + '">';
  });
  if (policies !== 1) {
    fail('index.html must have exactly one Content-Security-Policy, not ' + policies);
  }
  // What is left must name no file: the single file stands alone.
  const leftover = /<(?:img|script|link|iframe|source|audio|video)\b[^>]*\s(?:src|href)\s*=/i.exec(html);
  if (leftover) {
    fail('a reference to a file is left: ' + leftover[0]);
  }

  const temp = outFile + '.part';
  fs.mkdirSync(path.dirname(path.resolve(outFile)), { recursive: true });
  fs.writeFileSync(temp, html);
  fs.renameSync(temp, outFile);
  process.stdout.write('inline-page: ' + outFile + ': ' + scripts + ' scripts and ' + styles + ' stylesheets inlined, ' +
    Buffer.byteLength(html) + ' bytes\n');
}

main();
