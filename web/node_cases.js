// The node tests' own small runner: cases run one after the other, each
// failure printed with its message, and the closing "N passed, N failed".
const cases = [];

function test(name, body) {
  cases.push({ name, body });
}

async function runCases() {
  let failed = 0;
  for (const { name, body } of cases) {
    try {
      await body();
      console.log("ok:", name);
    } catch (error) {
      failed++;
      console.log("FAILED:", name, "\n ", error.message);
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

module.exports = { test, runCases };
